// With VANTREL_TEST_STARTS set, each test's start goes to stderr as "[start] Suite.Name", at
// once and unbuffered, so that a watchdog that stops a hung run can say which test hung
// while the normal output stays brief.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class StartPrinter : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &test) override {
        fprintf(stderr, "[start] %s.%s\n", test.test_suite_name(), test.name());
        fflush(stderr);
    }
};

const bool registered = [] {
    if (getenv("VANTREL_TEST_STARTS"))
        testing::UnitTest::GetInstance()->listeners().Append(new StartPrinter);
    return true;
}();

}  // namespace
