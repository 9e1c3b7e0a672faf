// The expected results the native build writes and the Windows test host reads: the
// descriptor as the native plug-in describes it, the processor's reciprocal fingerprint, and
// one line of func_proc hashes per settings combination.
#pragma once

#include <string>
#include <vector>

#include "sweep.h"

namespace wintest {

struct Fixture {
    std::string descriptor;
    std::string rcp;
    std::vector<ComboResult> combos;
};

bool write_fixture(const std::string &path, const Fixture &fixture, std::string &error);
bool read_fixture(const std::string &path, Fixture &fixture, std::string &error);

}  // namespace wintest
