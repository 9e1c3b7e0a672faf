// A fresh folder per test for the tests that run the built tool: scripts run in it with $V
// the executable, and its files read and written. Also whether this build is sanitized,
// since the sanitizers' runtimes cannot start under an address-space limit.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace clitest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

class ScriptDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantrel-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Runs a bash script in the test's folder, with $V the executable; returns the script's
    // exit status.
    int script(const std::string &body) {
        write("run.sh", "cd '" + dir_ + "'\nV='" + VANTREL_CLI_PATH + "'\n" + body + "\n");
        int status = std::system(("bash '" + path("run.sh") + "'").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string read(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write(const std::string &name, const std::string &text) const {
        std::ofstream out(path(name), std::ios::binary);
        out << text;
    }
    void write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        write(name, std::string(bytes.begin(), bytes.end()));
    }

    std::string dir_;
};

}  // namespace clitest
