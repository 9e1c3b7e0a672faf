// Writes the expected results of the Windows test host from the native (Linux) build of the
// plug-in: loads the shared library, drives it through every settings combination exactly as
// the test host drives the .auf, and records the descriptor, the processor's reciprocal
// fingerprint and the hash of every func_proc call.
//   vantrel_fixture <libvantrel.so> <output file>
#include <dlfcn.h>

#include <cstdio>

#include "crash_report.h"
#include "descriptor_check.h"
#include "strict_host.h"
#include "fixture.h"
#include "tests/support/rcp_fingerprint.h"
#include "sweep.h"

using namespace wintest;

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <libvantrel.so> <output file>\n", argv[0]);
        return 2;
    }
    install_crash_report();
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto entry = (GetFilterTableFunc)dlsym(library, "GetFilterTable");
    if (!entry) {
        fprintf(stderr, "%s exports no GetFilterTable\n", argv[1]);
        return 1;
    }

    Fixture fixture;
    std::vector<std::string> faults;
    {
        Host host(entry, hostsim::Strict{false});
        if (!host.ok() || host.init() != TRUE) {
            fprintf(stderr, "the plug-in did not load or start\n");
            return 1;
        }
        fixture.descriptor = describe_descriptor(host.descriptor());
        fixture.rcp = testsupport::rcp_fingerprint();
        std::vector<Clip> clips = sweep_clips();
        for (const Combo &combo : all_combos())
            fixture.combos.push_back(run_combo(host, clips, combo));
        host.exit();
        faults = host.faults();
    }
    for (const std::string &f : faults)
        fprintf(stderr, "host contract: %s\n", f.c_str());
    if (!faults.empty())
        return 1;

    std::string error;
    if (!write_fixture(argv[2], fixture, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    printf("wrote %zu combinations to %s\n", fixture.combos.size(), argv[2]);
    return 0;
}
