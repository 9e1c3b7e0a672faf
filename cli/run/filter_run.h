// One run of the filter over a stream: header, frames through the filter core in order,
// output and preview. The core is driven through its band interface (core/
// frame_slices.h) by the tool's own filter (tool_filter.h), on a pool of threads; the
// pictures are those the plug-in gives in the editor, byte for byte.
#pragma once

#include <functional>
#include <string>

#include "cli/command/options.h"
#include "cli/io/byte_stream.h"
#include "cli/run/progress.h"
#include "cli/run/run_result.h"

namespace cli {

// Opens the output once the input's header has proved good, so that a bad input leaves an
// existing output file alone. Returns null with `error` on failure; the stream stays the
// caller's.
using OutputOpener = std::function<OutputStream *(std::string &error)>;

// Filters `input` into the opened output. `input_name` names the input in messages.
RunResult filter_stream(const Options &options, const std::string &input_name, InputStream &input,
                        const OutputOpener &open_output, Progress &progress);

}  // namespace cli
