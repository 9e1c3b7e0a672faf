// Opening the tool's input and output: a path, or "-" for standard input or output.
#pragma once

#include <memory>
#include <string>

#include "byte_stream.h"

namespace cli {

// A readable name for messages: the path, or "standard input" / "standard output".
std::string input_name(const std::string &path);
std::string output_name(const std::string &path);

std::unique_ptr<InputStream> open_input(const std::string &path, std::string &error);

// Creates or truncates `path`; refuses to when it is the input file itself.
std::unique_ptr<OutputStream> open_output(const std::string &path, const std::string &input_path,
                                          std::string &error);

// Makes `path` a directory if it is not one yet (one level).
bool make_directory(const std::string &path, std::string &error);

}  // namespace cli
