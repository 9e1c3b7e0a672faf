// libFuzzer entry point: the stream reader on any bytes, handed over in chunks of a size the
// input chooses. Whatever the bytes, it ends with frames of exactly the header's size, a clean
// end, or an error that says what went wrong; never a crash, an over-read or a hang.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/io/byte_stream.h"
#include "cli/y4m/y4m_reader.h"

namespace {

// Frames past this size are skipped, not read: the harness, not the reader, has a memory limit.
constexpr size_t MAX_FRAME_BYTES = size_t(8) << 20;

// Aborts with the broken rule named, so that a finding reads at once.
#define require(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "broken: %s\n", #condition), std::abort()))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    cli::MemoryInput input(bytes, 1 + size % 4099);
    cli::Y4mReader reader(input);
    if (!reader.read_header()) {
        require(!reader.error().empty());
        return 0;
    }
    const size_t frame_bytes = reader.header().format.frame_bytes();
    require(frame_bytes > 0);
    if (frame_bytes > MAX_FRAME_BYTES)
        return 0;
    cli::RawFrame frame;
    for (int n = 0; n < 64; ++n) {
        cli::Y4mReader::Result result = reader.read_frame(frame);
        if (result == cli::Y4mReader::FRAME) {
            require(frame.data.size() == frame_bytes);
            require(reader.frames_read() == n + 1);
            continue;
        }
        require(result == cli::Y4mReader::END ? reader.error().empty() : !reader.error().empty());
        break;
    }
    return 0;
}
