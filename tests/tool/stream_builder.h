// Streams for the tool's tests: YUV4MPEG2 bytes made from a header line and samples.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/y4m/y4m_format.h"
#include "tests/support/guarded.h"

namespace clitest {

inline cli::PictureFormat format_of(const std::string &header_line) {
    cli::StreamHeader header;
    std::string error;
    if (!cli::parse_stream_header(header_line, header, error))
        throw std::runtime_error("bad test header: " + error);
    return header.format;
}

// One frame of random samples within [low, high] of the stream's depth (16-bit samples
// little endian).
inline std::vector<uint8_t> random_frame(const cli::PictureFormat &format, testsupport::Rng &rng,
                                         int low, int high) {
    std::vector<uint8_t> data(format.frame_bytes());
    size_t samples = data.size() / (size_t)format.bytes_per_sample();
    for (size_t i = 0; i < samples; ++i) {
        int v = rng.range(low, high);
        if (format.bits == 8) {
            data[i] = (uint8_t)v;
        } else {
            data[2 * i] = (uint8_t)(v & 0xFF);
            data[2 * i + 1] = (uint8_t)(v >> 8);
        }
    }
    return data;
}

// A whole stream of `frames` frames. The pictures are random in still areas and carry a
// bar that moves by a few pixels a frame, so that the filter's motion paths are taken.
inline std::vector<uint8_t> make_stream(const std::string &header_line, int frames, uint64_t seed) {
    cli::PictureFormat format = format_of(header_line);
    testsupport::Rng rng(seed);
    int max = (1 << format.bits) - 1;
    std::string header = header_line + "\n";
    std::vector<uint8_t> stream(header.begin(), header.end());
    std::vector<uint8_t> still = random_frame(format, rng, 0, max);
    int bps = format.bytes_per_sample();
    for (int n = 0; n < frames; ++n) {
        std::vector<uint8_t> frame = still;
        for (int y = 0; y < format.height; ++y)
            for (int x = 0; x < format.width; ++x) {
                int bar = (x + 3 * n + (y & 1)) % 11 < 4;  // fields of different moments
                if (!bar)
                    continue;
                size_t i = ((size_t)y * format.width + x) * bps;
                int v = (n * 37 + y * 5) % (max + 1);
                frame[i] = (uint8_t)(v & 0xFF);
                if (bps == 2)
                    frame[i + 1] = (uint8_t)(v >> 8);
            }
        const char marker[] = "FRAME\n";
        stream.insert(stream.end(), marker, marker + 6);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// The frame data of a stream, one vector per frame (every frame header taken as "FRAME").
inline std::vector<std::vector<uint8_t>> frames_of(const std::vector<uint8_t> &stream,
                                                   size_t frame_bytes) {
    std::vector<std::vector<uint8_t>> frames;
    size_t pos = 0;
    while (pos < stream.size() && stream[pos] != '\n')
        ++pos;
    ++pos;
    while (pos + 6 + frame_bytes <= stream.size()) {
        pos += 6;
        frames.emplace_back(stream.begin() + (long)pos, stream.begin() + (long)(pos + frame_bytes));
        pos += frame_bytes;
    }
    return frames;
}

}  // namespace clitest
