// The tests of vantrel.auf2. With --plugin=PATH they load the plug-in from that DLL, as the
// editor does (the Windows test host under Wine); without it they run the plug-in's code
// linked in, and the tests that look inside it or place its memory against guard pages run too.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/auf2/auf2_guarded_memory.h"
#include "tests/auf2/auf2_support.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--plugin=", 9) == 0) {
            auf2test::set_plugin_path(argv[i] + 9);
        } else {
            std::fprintf(stderr, "usage: %s [gtest options] [--plugin=vantrel.auf2]\n", argv[0]);
            return 2;
        }
    }
    if (auf2test::plugin_linked())
        auf2test::use_guarded_memory();
    return RUN_ALL_TESTS();
}
