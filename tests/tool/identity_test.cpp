// The threaded run gives, byte for byte, the pictures the plug-in gives through its editor
// interface: for every setting and stream format, at any thread count, on heights that no
// thread count divides and on pictures of fewer rows than threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_reference.h"
#include "stream_builder.h"

namespace {

struct SettingCase {
    const char *name;
    cli::Settings settings;
};

std::vector<SettingCase> setting_cases() {
    std::vector<SettingCase> cases;
    auto add = [&](const char *name, auto change) {
        cli::Settings s;
        change(s);
        cases.push_back({name, s});
    };
    add("defaults", [](cli::Settings &) {});
    add("taps=5", [](cli::Settings &s) { s.taps = 5; });
    add("taps=9 top=3 bottom=2", [](cli::Settings &s) { s.taps = 9, s.top = 3, s.bottom = 2; });
    add("taps=15", [](cli::Settings &s) { s.taps = 15; });
    add("taps=11 margins cover the picture",
        [](cli::Settings &s) { s.taps = 11, s.top = 40, s.bottom = 40; });
    add("motion=0", [](cli::Settings &s) { s.motion = 0, s.taps = 7; });
    add("motion=1", [](cli::Settings &s) { s.motion = 1; });
    add("motion=256 show", [](cli::Settings &s) { s.motion = 256, s.show_motion = true; });
    add("next-frame", [](cli::Settings &s) { s.next_frame = true, s.taps = 13; });
    add("next-frame max show",
        [](cli::Settings &s) { s.next_frame = s.use_max = s.show_motion = true; });
    add("simd off", [](cli::Settings &s) { s.simd = false, s.top = 1; });
    add("simd off next-frame max",
        [](cli::Settings &s) { s.simd = false, s.next_frame = s.use_max = true; });
    return cases;
}

// Every sampling and depth; the interlaced 4:2:0 ones pair chroma rows across four luma
// rows, which bands must not cut.
const char *const FORMATS[] = {"C420jpeg", "C420p10 It", "C420p16 Ib", "C422", "C422p10 It",
                               "C422p16", "C444", "C444p10 Ib", "C444p16"};

// 1, 2, 3, 7 and 8 threads divide none of these evenly.
const int TALL = 37;
const int THREADS[] = {1, 2, 3, 7, 8};

TEST(Identity, ThreadedRunGivesTheEditorsPicturesForEverySettingFormatAndThreadCount) {
    int case_number = 0;
    const std::vector<SettingCase> settings = setting_cases();
    for (size_t si = 0; si < settings.size(); ++si)
        // Each setting meets three formats, in turn, so that every format meets four
        // settings and the table stays fast under the thread sanitizer.
        for (size_t fi = si % 3; fi < sizeof FORMATS / sizeof *FORMATS; fi += 3) {
            const SettingCase &setting = settings[si];
            const char *format = FORMATS[fi];
            // Each case also takes one short picture, 1 to 8 rows, in turn.
            const int short_height = case_number++ % 8 + 1;
            for (int height : {TALL, short_height}) {
                const std::string header = "YUV4MPEG2 W" + std::to_string(13 + case_number % 5) +
                                           " H" + std::to_string(height) + " " + format;
                const std::vector<uint8_t> stream =
                    clitest::make_stream(header, 4, (uint64_t)case_number);
                const auto expected = clitest::editor_frames(setting.settings, stream);
                const size_t frame_bytes = clitest::format_of(header).frame_bytes();
                for (int threads : THREADS) {
                    SCOPED_TRACE(std::string(setting.name) + " / " + header + " / threads " +
                                 std::to_string(threads));
                    cli::Options options;
                    options.settings = setting.settings;
                    options.settings.threads = threads;
                    options.pixels_per_thread = 1;  // small pictures shared too
                    cli::MemoryInput input(stream, 1000);
                    cli::MemoryOutput output;
                    cli::Progress quiet(stderr, false);
                    const cli::RunResult result = cli::filter_stream(
                        options, "in", input,
                        [&](std::string &) -> cli::OutputStream * { return &output; }, quiet);
                    ASSERT_EQ(result.status, cli::STATUS_DONE)
                        << (result.messages.empty() ? "" : result.messages[0]);
                    // The run took every thread, and a tall picture is cut into bands.
                    EXPECT_EQ(result.threads, threads);
                    if (threads > 1 && height == TALL) {
                        EXPECT_GT(result.bands, threads);
                    }
                    const auto got = clitest::frames_of(output.bytes(), frame_bytes);
                    ASSERT_EQ(got.size(), expected.size());
                    for (size_t n = 0; n < got.size(); ++n)
                        ASSERT_TRUE(got[n] == expected[n]) << "frame " << n;
                }
            }
        }
}

}  // namespace
