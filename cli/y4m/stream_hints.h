// One line of advice after a stream the reader refused at its header, from the stream's
// first bytes: the mistakes made most often in a pipe are a container file given as it is,
// raw video without a header, and nothing at all because the program before refused.
#pragma once

#include <string>

namespace cli {

// The first bytes kept for the hint: enough to see two MPEG transport stream packets.
constexpr size_t HINT_BYTES = 512;

// The advice for a stream starting with `start` (at most HINT_BYTES of it; empty when the
// stream was empty) read from standard input (`piped`) or from a file; "" when there is
// none to give, for example for a YUV4MPEG2 stream with a bad header field.
std::string stream_hint(const std::string &start, bool piped);

}  // namespace cli
