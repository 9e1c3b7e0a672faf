// Chunks and frame kinds, in-process: frames written by --range or --context equal the same
// frames of a whole run; frames marked progressive pass through --only-interlaced unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/io/interrupt.h"
#include "cli/run/filter_run.h"
#include "stream_builder.h"

namespace {

struct Stream {
    std::string header;
    std::vector<std::string> parameters;      // per frame, after "FRAME"
    std::vector<std::vector<uint8_t>> frames;  // the planes

    std::vector<uint8_t> bytes(size_t first = 0, size_t end = SIZE_MAX) const {
        std::vector<uint8_t> out(header.begin(), header.end());
        out.push_back('\n');
        for (size_t n = first; n < std::min(end, frames.size()); ++n) {
            const std::string marker = "FRAME" + parameters[n] + "\n";
            out.insert(out.end(), marker.begin(), marker.end());
            out.insert(out.end(), frames[n].begin(), frames[n].end());
        }
        return out;
    }
};

// A stream back into its parts (frame headers of the form the tool writes).
Stream split(const std::vector<uint8_t> &bytes, size_t frame_bytes) {
    Stream s;
    size_t at = 0;
    auto line = [&]() {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        std::string text(bytes.begin() + (long)at, bytes.begin() + (long)end);
        at = end + 1;
        return text;
    };
    s.header = line();
    while (at < bytes.size()) {
        s.parameters.push_back(line().substr(5));
        s.frames.emplace_back(bytes.begin() + (long)at, bytes.begin() + (long)(at + frame_bytes));
        at += frame_bytes;
    }
    return s;
}

Stream make(const std::string &header, int frames, uint64_t seed) {
    const size_t frame_bytes = clitest::format_of(header).frame_bytes();
    return split(clitest::make_stream(header, frames, seed), frame_bytes);
}

struct ChunkRun {
    cli::RunResult result;
    std::vector<uint8_t> output;
    uint64_t skipped = 0;  // input bytes passed over by seeking
};

// Through filter_stream from memory; `seekable` false makes the input a pipe.
ChunkRun run(const cli::Options &options, const std::vector<uint8_t> &stream, bool seekable = true) {
    struct Pipe : cli::MemoryInput {
        using cli::MemoryInput::MemoryInput;
        long long skip(uint64_t) override { return -1; }
    };
    cli::MemoryInput file(stream, 4099);
    Pipe pipe(stream, 4099);
    cli::MemoryOutput output;
    cli::Progress quiet(stderr, false);
    ChunkRun r;
    r.result = cli::filter_stream(
        options, "in", seekable ? (cli::InputStream &)file : pipe,
        [&](std::string &) -> cli::OutputStream * { return &output; }, quiet);
    r.output = output.bytes();
    r.skipped = file.skipped();
    return r;
}

struct Family {
    const char *name;
    cli::Options options;
};

// Every kind of setting that changes which frames a frame's picture depends on or how.
std::vector<Family> families() {
    std::vector<Family> f;
    cli::Options o;
    f.push_back({"defaults", o});
    o = {};
    o.settings.taps = 15, o.settings.top = 2, o.settings.bottom = 1;
    f.push_back({"taps15_top_bottom", o});
    o = {};
    o.settings.motion = 0;
    f.push_back({"motion0", o});
    o = {};
    o.settings.next_frame = true;
    f.push_back({"next", o});
    o = {};
    o.settings.next_frame = true, o.settings.use_max = true, o.settings.motion = 8;
    f.push_back({"next_max_motion8", o});
    o = {};
    o.settings.show_motion = true, o.settings.simd = false;
    f.push_back({"show_motion_no_simd", o});
    o = {};
    o.only_interlaced = true, o.settings.next_frame = true;
    f.push_back({"only_interlaced_next", o});
    return f;
}

// Frames 0..60: 4:2:0 in an Im stream whose frames are now interlaced, now progressive, so
// that chunk edges fall on both kinds and on the change between them.
Stream mixed_stream() {
    Stream s = make("YUV4MPEG2 W24 H12 Im C420jpeg", 61, 11);
    for (size_t n = 0; n < s.frames.size(); ++n)
        s.parameters[n] = (n / 5) % 3 == 2 ? " Ip" : " It";
    return s;
}

// The chunk table: the stream cut into chunks of 1, 2, 3, 7 and 30 frames, each chunk
// filtered alone (with --range on the whole stream, or with --context on the chunk and the
// frame on each side of it, as a decoder would cut it) at 1 and 8 threads; the chunks
// joined are the whole run, byte for byte. At 8 threads each picture is cut into bands.
TEST(Chunks, JoinedChunksAreTheWholeRun) {
    // Signals caught as the tool catches them (in this test's own process), so that at 8
    // threads the frames are also read and written on threads of their own.
    cli::catch_interrupts();
    const Stream stream = mixed_stream();
    const size_t frame_bytes = clitest::format_of(stream.header).frame_bytes();
    const int total = (int)stream.frames.size();
    for (const Family &family : families())
        for (int threads : {1, 8}) {
            cli::Options options = family.options;
            options.settings.threads = threads;
            if (threads > 1)
                options.pixels_per_thread = 1;  // so that these small pictures split
            const ChunkRun whole = run(options, stream.bytes());
            ASSERT_EQ(whole.result.status, cli::STATUS_DONE) << family.name;
            ASSERT_EQ(whole.result.threads, threads) << family.name;
            if (threads > 1) {
                ASSERT_GT(whole.result.bands, 1) << family.name;
            }
            const Stream expected = split(whole.output, frame_bytes);
            ASSERT_EQ((int)expected.frames.size(), total);
            for (int size : {1, 2, 3, 7, 30})
                for (bool context : {false, true}) {
                    SCOPED_TRACE(std::string(family.name) + " threads " + std::to_string(threads) +
                                 " chunks of " + std::to_string(size) +
                                 (context ? " --context" : " --range"));
                    Stream joined;
                    for (int first = 0; first < total; first += size) {
                        const int last = std::min(first + size, total) - 1;
                        cli::Options chunk = options;
                        ChunkRun part;
                        if (context) {
                            const int before = first > 0, after = last + 1 < total;
                            chunk.context_before = before;
                            chunk.context_after = after;
                            part = run(chunk, stream.bytes((size_t)(first - before),
                                                           (size_t)(last + 1 + after)));
                        } else {
                            chunk.range_first = first;
                            chunk.range_last = last;
                            part = run(chunk, stream.bytes());
                        }
                        ASSERT_EQ(part.result.status, cli::STATUS_DONE) << "chunk " << first;
                        ASSERT_EQ(part.result.frames_written, last - first + 1) << "chunk " << first;
                        ASSERT_EQ(part.result.threads, threads) << "chunk " << first;
                        const Stream got = split(part.output, frame_bytes);
                        EXPECT_EQ(got.header, expected.header);
                        joined.parameters.insert(joined.parameters.end(), got.parameters.begin(),
                                                 got.parameters.end());
                        joined.frames.insert(joined.frames.end(), got.frames.begin(),
                                             got.frames.end());
                    }
                    ASSERT_EQ(joined.frames.size(), expected.frames.size());
                    EXPECT_EQ(joined.parameters, expected.parameters);
                    for (size_t n = 0; n < expected.frames.size(); ++n)
                        EXPECT_TRUE(joined.frames[n] == expected.frames[n]) << "frame " << n;
                }
        }
}

// On a file, the frames before the one in front of the range are passed over by seeking; from
// a pipe they are read. Both give the same frames.
TEST(Chunks, ARangeSeeksOverTheFramesItDoesNotNeed) {
    const Stream stream = make("YUV4MPEG2 W320 H240 It C420jpeg", 12, 5);
    const size_t frame_bytes = clitest::format_of(stream.header).frame_bytes();
    cli::Options options;
    options.range_first = 9;
    options.range_last = 10;
    const ChunkRun file = run(options, stream.bytes()), pipe = run(options, stream.bytes(), false);
    ASSERT_EQ(file.result.status, cli::STATUS_DONE);
    ASSERT_EQ(pipe.result.status, cli::STATUS_DONE);
    EXPECT_TRUE(file.output == pipe.output);
    EXPECT_EQ(file.result.frames_written, 2);
    // Frames 0..7 are not needed: of each, no more than a small read of its header (4 KiB)
    // came in, the rest was skipped.
    EXPECT_GE(file.skipped, 8 * (frame_bytes - 4099));
    EXPECT_LE(file.skipped, 8 * (frame_bytes + 6));
}

// A range past the end of the stream, or a chunk that is all context, writes nothing and says
// so; a range that runs past the end writes the frames there are.
TEST(Chunks, RangesAtTheEndOfTheStream) {
    const Stream stream = make("YUV4MPEG2 W16 H8 It C420jpeg", 6, 3);
    cli::Options past;
    past.range_first = 6;
    past.range_last = 9;
    ChunkRun r = run(past, stream.bytes());
    EXPECT_EQ(r.result.status, cli::STATUS_BAD_INPUT);
    ASSERT_EQ(r.result.messages.size(), 1u);
    EXPECT_EQ(r.result.messages[0],
              "in: no frame to write: the stream has 6 frames, and --range starts at frame 6");

    cli::Options tail;
    tail.range_first = 4;
    tail.range_last = 100;
    r = run(tail, stream.bytes());
    EXPECT_EQ(r.result.status, cli::STATUS_DONE);
    EXPECT_EQ(r.result.frames_written, 2);

    cli::Options context;
    context.context_before = 3;
    context.context_after = 3;
    r = run(context, stream.bytes());
    EXPECT_EQ(r.result.status, cli::STATUS_BAD_INPUT);
    EXPECT_EQ(r.result.frames_written, 0);
}

// --only-interlaced: a frame marked progressive comes out as it went in; every other frame is
// the same as without the option. --interlaced overrides what the stream says.
TEST(FrameKinds, ProgressiveFramesPassThroughAndNothingElseChanges) {
    const Stream stream = mixed_stream();
    const size_t frame_bytes = clitest::format_of(stream.header).frame_bytes();
    cli::Options all, only;
    only.only_interlaced = true;
    const Stream filtered = split(run(all, stream.bytes()).output, frame_bytes);
    const Stream chosen = split(run(only, stream.bytes()).output, frame_bytes);
    ASSERT_EQ(chosen.frames.size(), stream.frames.size());
    int passed = 0;
    for (size_t n = 0; n < stream.frames.size(); ++n) {
        const bool progressive = stream.parameters[n] == " Ip";
        passed += progressive;
        EXPECT_TRUE(chosen.frames[n] == (progressive ? stream.frames[n] : filtered.frames[n]))
            << "frame " << n;
        EXPECT_FALSE(filtered.frames[n] == stream.frames[n]) << "frame " << n << " unfiltered";
    }
    EXPECT_EQ(passed, 20);

    // --interlaced no: every frame passes; yes: every frame is filtered as interlaced, the
    // same as a stream that says It.
    cli::Options none = only;
    none.interlacing = cli::Interlacing::NO;
    EXPECT_TRUE(split(run(none, stream.bytes()).output, frame_bytes).frames == stream.frames);
    Stream marked = stream;
    marked.header = "YUV4MPEG2 W24 H12 It C420jpeg";
    cli::Options yes = only;
    yes.interlacing = cli::Interlacing::YES;
    EXPECT_TRUE(split(run(yes, stream.bytes()).output, frame_bytes).frames ==
                split(run(all, marked.bytes()).output, frame_bytes).frames);
}

}  // namespace
