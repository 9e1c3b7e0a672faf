// The pictures the plug-in gives in the editor: a stream's frames converted to YC48, run
// through the host simulator with the given settings, and converted back. The tool's
// output must equal them byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "cli/convert/frame_converter.h"
#include "cli/convert/yc_picture.h"
#include "cli/run/filter_run.h"
#include "cli/y4m/y4m_reader.h"
#include "host/settings.h"
#include "simulator/host_simulator.h"

namespace clitest {

// The tool's settings in the editor's slider and check-box arrays, set before init as the
// editor restores saved settings before it starts a filter. The multithread box is ticked
// for more than one thread, as a user who wants the editor's second thread would.
inline void apply_settings(hostsim::HostSimulator &host, const cli::Settings &s) {
    const int track[TRACK_COUNT] = {(s.taps - 3) / 2, s.top, s.bottom, s.motion};
    const int check[CHECK_COUNT] = {s.simd, s.show_motion, s.next_frame, s.use_max, s.threads > 1};
    for (int i = 0; i < TRACK_COUNT; ++i)
        host.set_track(i, track[i], false);
    for (int i = 0; i < CHECK_COUNT; ++i)
        host.set_check(i, check[i], false);
}

// The tool's pictures and the simulator's hold the same rows; only the holders differ.
inline hostsim::Image simulator_image(const cli::YcPicture &picture) {
    hostsim::Image image(picture.w, picture.h, picture.stride);
    image.pixels = picture.pixels;
    return image;
}

inline cli::YcPicture tool_picture(const hostsim::Image &image) {
    cli::YcPicture picture(image.w, image.h, image.max_w);
    picture.pixels = image.pixels;
    return picture;
}

inline std::vector<std::vector<uint8_t>> editor_frames(const cli::Settings &settings,
                                                       const std::vector<uint8_t> &stream) {
    cli::MemoryInput input(stream);
    cli::Y4mReader reader(input);
    EXPECT_TRUE(reader.read_header());
    cli::FrameConverter converter(reader.header().format);
    std::vector<cli::YcPicture> pictures;
    std::vector<hostsim::Image> images;
    std::vector<cli::RawFrame> raws;
    cli::RawFrame raw;
    while (reader.read_frame(raw) == cli::Y4mReader::FRAME) {
        pictures.emplace_back();
        converter.to_yc48(raw.data.data(), pictures.back());
        images.push_back(simulator_image(pictures.back()));
        raws.push_back(raw);
    }
    hostsim::ClipSource clip(images);
    hostsim::HostSimulator host(GetFilterTable);
    apply_settings(host, settings);
    host.init();
    host.set_source(&clip);
    std::vector<std::vector<uint8_t>> frames;
    for (int n = 0; n < clip.frame_count(); ++n) {
        hostsim::Image out;
        EXPECT_TRUE(host.process(n, &out));
        frames.emplace_back(reader.header().format.frame_bytes());
        converter.from_yc48(tool_picture(out), frames.back().data(), pictures[(size_t)n],
                            raws[(size_t)n].data.data());
    }
    return frames;
}

}  // namespace clitest
