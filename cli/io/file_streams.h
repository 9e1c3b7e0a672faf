// Opening the tool's input and output: a path, or "-" for standard input or output (refused
// when the caller closed it). A
// regular output file is written under a temporary name in its own folder and put in place
// once the first whole frame is in (or the complete stream, when it has no frames), so that
// an existing file stays exactly as it was until then; after a failure it is cut back to
// its last whole frame. Pipes and devices are written directly and never removed.
#pragma once

#include <memory>
#include <string>

#include "cli/io/byte_stream.h"
#include "cli/io/file_identity.h"

namespace cli {

// A readable name for messages: the path (control bytes escaped), or "standard input" /
// "standard output".
std::string input_name(const std::string &path);
std::string output_name(const std::string &path);

std::unique_ptr<FdInput> open_input(const std::string &path, std::string &error);

// Opens the stream's output: "-" is standard output; anything else as open_file_output.
// Refuses a terminal.
std::unique_ptr<OutputStream> open_output(const std::string &path, std::string &error);

// Opens the file `path` (taken literally) for writing, as described above. `what` comes
// before the name in messages ("the preview ").
std::unique_ptr<OutputStream> open_file_output(const std::string &path, std::string &error,
                                               const std::string &what = "");

// Refuses, before anything is written, a name open_file_output could not make: a directory,
// a link to a missing file, a missing or unwritable folder, an over-long name.
bool check_output_name(const std::string &path, const std::string &what, std::string &error);

// Makes `path` a directory if it is not one yet (one level).
bool make_directory(const std::string &path, std::string &error);

}  // namespace cli
