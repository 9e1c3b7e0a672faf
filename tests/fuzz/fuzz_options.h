// What the whole-run fuzzers share: the first four bytes of an input choose the settings,
// the frame limit and the room on the output; the rest is the stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/command/options.h"
#include "cli/io/byte_stream.h"
#include "cli/y4m/y4m_reader.h"

namespace fuzzing {

constexpr size_t MAX_FRAME_BYTES = size_t(1) << 20;  // larger pictures only slow the search

// Aborts with the broken rule named, so that a finding reads at once.
#define require(condition) \
    ((condition) ? (void)0 : (std::fprintf(stderr, "broken: %s\n", #condition), std::abort()))

struct FuzzRun {
    cli::Options options;
    size_t room = SIZE_MAX;  // bytes the output takes before it is full
    std::vector<uint8_t> stream;
};

// False when the input is too short or its pictures too large to be worth a run.
inline bool decode_run(const uint8_t *data, size_t size, FuzzRun &run) {
    if (size < 4)
        return false;
    const uint8_t a = data[0], b = data[1], c = data[2], d = data[3];
    run.stream.assign(data + 4, data + size);
    {
        cli::MemoryInput peek(run.stream);
        cli::Y4mReader reader(peek);
        if (reader.read_header() && reader.header().format.frame_bytes() > MAX_FRAME_BYTES)
            return false;
    }
    cli::Settings &s = run.options.settings;
    s.taps = 3 + 2 * (a & 7) % 14;
    s.motion = (a >> 3) & 1 ? 0 : b;
    s.simd = (a >> 4) & 1;
    s.next_frame = s.motion > 0 && ((a >> 5) & 1);
    s.use_max = s.next_frame && ((a >> 6) & 1);
    s.show_motion = s.motion > 0 && ((a >> 7) & 1);
    s.top = c & 15;
    s.bottom = c >> 4;
    s.threads = 1;
    run.options.frames = (d & 7) ? (d & 7) : -1;
    run.room = (d >> 3) ? (size_t)(d >> 3) * 97 : SIZE_MAX;
    return true;
}

}  // namespace fuzzing
