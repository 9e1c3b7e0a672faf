// The standard streams belong to the caller. A descriptor the tool opens for itself (its
// input and output files, temporary files, pipes) never takes 0, 1 or 2, even when the caller
// closed them: a closed standard stream stays closed, so that the tool reports it instead of
// reading or writing its own pipe or file in its place, and stderr never lands in a file.
#pragma once

namespace cli {

// Moves `fd` above 2 when it is 0, 1 or 2, closing the original; the result is close-on-exec.
// -1 stays -1; -1 with errno when the move fails (then `fd` is closed).
int above_standard_streams(int fd);

// Whether standard stream `fd` (0, 1 or 2) is open.
bool standard_stream_open(int fd);

}  // namespace cli
