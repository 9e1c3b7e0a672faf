// Wording shared by the tool's messages: counts with the right plural, and bytes from the
// command line or a stream shown escaped, so that a message never sends raw control bytes
// to the terminal.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// "1 frame", "2 frames".
std::string count_text(long long n, const std::string &noun);

// "the 2 frames before it were filtered and written", "the 1 frame before it was ...".
std::string frames_before(long long n);

// " (the 2 frames before it were filtered and written)" after a failure at a frame; "" when
// no frame came before it, since the output's own line already says that nothing was written.
std::string frames_before_note(long long n);

// `text` with bytes outside printable ASCII shown as \xHH (and a backslash as \\); only
// the first `limit` bytes, followed by "..." when there are more.
std::string escaped(const std::string &text, size_t limit = 40);

// A file name for messages: control bytes escaped, other bytes (UTF-8 names) as they are.
std::string escaped_name(const std::string &name);

}  // namespace cli
