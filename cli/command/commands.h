// The tool's two commands: filter one stream into another, and the demonstration.
#pragma once

#include <string>

#include "cli/run/filter_run.h"

namespace cli {

// Filters options.input into options.output (paths or "-").
RunResult filter_files(const Options &options, Progress &progress);

// Writes the demonstration clip to DIR/input.y4m, filters it into DIR/output.y4m with the
// given settings and draws its middle frame before and after into DIR/before_after.png.
RunResult run_demo(const Options &options, Progress &progress);

// DIR/NAME of the demonstration, joined with the separator DIR uses (on Windows, a
// backslash unless DIR has only forward slashes).
std::string demo_file(const std::string &dir, const std::string &name);

}  // namespace cli
