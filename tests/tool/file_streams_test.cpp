// Where files are put in place: never over a file the same run reads or writes, however a
// name came to lead there after the run checked it; and the tool's own descriptors stay off
// the standard streams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cli/io/descriptors.h"
#include "cli/io/file_streams.h"

namespace {

class PlaceTime : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantrel-place-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    std::string read(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A preview written to `name` in full; false with its error when it is not put in place.
    bool write_preview(const std::string &name, std::string &error) {
        std::unique_ptr<cli::OutputStream> preview =
            cli::open_file_output(path(name), error, "the preview ");
        if (!preview)
            return false;
        if (preview->write_all("PNG", 3) && preview->finish())
            return true;
        error = preview->error();
        preview->abandon();
        return false;
    }
    std::string dir_;
};

// The link appears after the run's checks and after the output was put in place, before the
// preview is opened: the preview's rename would replace the output's own file.
TEST_F(PlaceTime, APreviewNeverReplacesTheRunsOutputOrInput) {
    std::string error;
    { std::ofstream(path("in.y4m")) << "input"; }
    std::unique_ptr<cli::FdInput> input = cli::open_input(path("in.y4m"), error);
    ASSERT_TRUE(input) << error;
    std::unique_ptr<cli::OutputStream> output = cli::open_file_output(path("out.y4m"), error);
    ASSERT_TRUE(output) << error;
    ASSERT_TRUE(output->write_all("HEAD", 4) && output->commit()) << output->error();
    ASSERT_EQ(read("out.y4m"), "HEAD");

    ASSERT_EQ(symlink("out.y4m", path("to_out.png").c_str()), 0);
    EXPECT_FALSE(write_preview("to_out.png", error));
    EXPECT_NE(error.find("is the output file; it would be overwritten"), std::string::npos) << error;
    ASSERT_EQ(symlink("in.y4m", path("to_in.png").c_str()), 0);
    EXPECT_FALSE(write_preview("to_in.png", error));
    EXPECT_NE(error.find("is the input file; it would be overwritten"), std::string::npos) << error;
    ASSERT_EQ(link(path("out.y4m").c_str(), path("hard.png").c_str()), 0);
    EXPECT_FALSE(write_preview("hard.png", error));

    ASSERT_TRUE(output->finish()) << output->error();
    EXPECT_EQ(read("out.y4m"), "HEAD");
    EXPECT_EQ(read("in.y4m"), "input");
    // Once the run has let them go, the same names are ordinary files to replace.
    output.reset();
    input.reset();
    EXPECT_TRUE(write_preview("to_out.png", error)) << error;
    EXPECT_EQ(read("out.y4m"), "PNG");
    // A fresh name is no obstacle, and no temporary file is left anywhere.
    EXPECT_TRUE(write_preview("fresh.png", error)) << error;
    EXPECT_NE(std::system(("ls -A '" + dir_ + "' | grep -q vantrel-").c_str()), 0);
}

// A regular input cut short while it is read ends in an error, by a read or by a skip (which
// seeks, and must not let the cut pass for the end); one read to its end, or one that grows,
// ends cleanly.
// The streams' own behaviour, in the same scratch folder.
class FileStreams : public PlaceTime {};

TEST_F(FileStreams, AnInputCutShortWhileReadIsAnError) {
    const struct {
        const char *name;
        long long cut_to;   // the file's new size once 100 of its 1000 bytes are read; -1: none
        bool skip;          // over the rest, else read
        bool clean;
    } cases[] = {
        {"read to the end", -1, false, true},
        {"skipped to the end", -1, true, true},
        {"cut, then read", 600, false, false},
        {"cut, then skipped", 600, true, false},
        {"cut behind the reader, then read", 50, false, false},
        {"grown, then read", 1500, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(path("in.y4m"), std::ios::binary) << std::string(1000, 'x'); }
        std::string error;
        std::unique_ptr<cli::FdInput> input = cli::open_input(path("in.y4m"), error);
        ASSERT_TRUE(input) << error;
        char buffer[4096];
        ASSERT_EQ(input->read_some(buffer, 100), 100);
        if (c.cut_to >= 0) {
            ASSERT_EQ(truncate(path("in.y4m").c_str(), (off_t)c.cut_to), 0);
        }
        long long total = 100;
        for (long n = 1; n > 0; total += n) {
            const long long moved = c.skip ? input->skip(1 << 20) : -1;
            n = moved >= 0 ? (long)moved : input->read_some(buffer, sizeof buffer);
            if (n < 0)
                break;
        }
        if (c.clean) {
            EXPECT_EQ(total, std::max(1000LL, c.cut_to)) << input->error();
        } else {
            EXPECT_EQ(input->error(), "the file shrank while it was read: it had 1000 bytes when "
                                      "the run began, " + std::to_string(c.cut_to) + " now");
        }
    }
}

// Standard output redirected to a regular file is cut back to its last whole frame when the
// stream is abandoned, whether the file was opened at its start or for appending; what came
// before the stream stays, and so do bytes another writer added after it.
TEST_F(FileStreams, StandardOutputInAFileIsCutBackToItsLastFrame) {
    const std::string part(size_t(3) << 20, 'x');  // large enough to go out unbuffered
    const struct {
        const char *name;
        int flags;
        std::string before, other, expected, note;
    } cases[] = {
        {"truncated", O_TRUNC, "", "", "HEADFRAME1",
         "standard output holds the stream header and 1 whole frame"},
        {"appended", O_APPEND, "keep", "", "keepHEADFRAME1",
         "standard output ends with the stream header and 1 whole frame"},
        {"written after by another", O_APPEND, "keep", "more", "keepHEADFRAME1" + part + "more",
         "standard output may end inside a frame: bytes the tool did not write follow it in the "
         "file, so it was not cut back"},
    };
    const int saved = dup(1);
    ASSERT_GT(saved, 2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(path("std.y4m"), std::ios::binary) << c.before; }
        const int fd = open(path("std.y4m").c_str(), O_WRONLY | c.flags);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(dup2(fd, 1), 1);
        close(fd);
        std::string error, note;
        {
            std::unique_ptr<cli::OutputStream> output = cli::open_output("-", error);
            ASSERT_TRUE(output) << error;
            // A frame that reached the file in part, as a full disk leaves it.
            EXPECT_TRUE(output->write_all("HEAD", 4) && output->write_all("FRAME1", 6) &&
                        output->commit() && output->write_all(part.data(), part.size()));
            if (!c.other.empty()) {
                ASSERT_EQ(::write(1, c.other.data(), c.other.size()), (ssize_t)c.other.size());
            }
            note = output->abandon();
        }
        ASSERT_EQ(dup2(saved, 1), 1);
        EXPECT_EQ(note, c.note);
        EXPECT_TRUE(read("std.y4m") == c.expected) << read("std.y4m").size() << " bytes";
    }
    close(saved);
}

TEST(Descriptors, OwnDescriptorsStayOffClosedStandardStreams) {
    const int saved = dup(0);
    ASSERT_GT(saved, 2);
    close(0);
    EXPECT_FALSE(cli::standard_stream_open(0));
    int fd = cli::above_standard_streams(open("/dev/null", O_RDONLY));
    EXPECT_GT(fd, 2);
    EXPECT_FALSE(cli::standard_stream_open(0)) << "the move must not leave a copy on 0";
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    std::string error;
    EXPECT_FALSE(cli::open_input("-", error));
    EXPECT_EQ(error, "cannot read standard input: it is closed");
    close(fd);
    ASSERT_EQ(dup2(saved, 0), 0);
    close(saved);
    EXPECT_TRUE(cli::standard_stream_open(0));
    EXPECT_EQ(cli::above_standard_streams(-1), -1);
}

}  // namespace
