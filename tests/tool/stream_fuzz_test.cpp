// A bounded random-mutation fuzz of the stream reader and of whole runs: whatever the
// bytes, the tool ends with a clear result, never a crash, a hang or an over-read (run it
// in the sanitizer build too). Set VANTREL_TEST_SEED to vary the mutations.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>

#include "cli/run/filter_run.h"
#include "cli/y4m/y4m_reader.h"
#include "stream_builder.h"

namespace {

std::vector<std::vector<uint8_t>> seed_streams() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const char *header :
         {"YUV4MPEG2 W5 H4 F25:1 It A1:1 C420jpeg XYSCSS=420JPEG", "YUV4MPEG2 W3 H3 Ib C422p10",
          "YUV4MPEG2 W4 H2 C444p16 XCOLORRANGE=LIMITED", "YUV4MPEG2 W6 H5 Ip C420paldv"})
        seeds.push_back(clitest::make_stream(header, 3, 99));
    DIR *dir = opendir(VANTREL_CLI_CORPUS);
    if (!dir)
        return seeds;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::ifstream in(std::string(VANTREL_CLI_CORPUS) + "/" + name, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    closedir(dir);
    return seeds;
}

void mutate(std::vector<uint8_t> &s, testsupport::Rng &rng) {
    static const char *const tokens[] = {" W", " H", "99999999999", "0", "-1", " C444p16",
                                         " Cmono", " It", "\n", "FRAME\n", " ", ":", "16384"};
    int edits = rng.range(1, 4);
    for (int e = 0; e < edits; ++e) {
        size_t at = s.empty() ? 0 : rng.next() % (s.size() + 1);
        switch (rng.range(0, 5)) {
        case 0:  // flip a bit
            if (at < s.size())
                s[at] ^= (uint8_t)(1u << rng.range(0, 7));
            break;
        case 1:  // a random byte
            if (at < s.size())
                s[at] = (uint8_t)rng.next();
            break;
        case 2: {  // a token the parser cares about
            std::string t = tokens[rng.next() % (sizeof(tokens) / sizeof(tokens[0]))];
            s.insert(s.begin() + (long)at, t.begin(), t.end());
            break;
        }
        case 3: {  // delete a run
            size_t n = std::min(s.size() - std::min(at, s.size()), (size_t)rng.range(1, 16));
            s.erase(s.begin() + (long)at, s.begin() + (long)(at + n));
            break;
        }
        case 4:  // cut the stream
            s.resize(at);
            break;
        default: {  // repeat a run
            size_t n = std::min(s.size() - std::min(at, s.size()), (size_t)rng.range(1, 32));
            std::vector<uint8_t> run(s.begin() + (long)at, s.begin() + (long)(at + n));
            s.insert(s.begin() + (long)at, run.begin(), run.end());
            break;
        }
        }
    }
}

TEST(StreamFuzz, ReaderAlwaysEndsCleanly) {
    uint64_t seed = testsupport::test_seed();
    testsupport::Rng rng(seed);
    std::vector<std::vector<uint8_t>> seeds = seed_streams();
    for (int iteration = 0; iteration < 4000; ++iteration) {
        std::vector<uint8_t> stream = seeds[rng.next() % seeds.size()];
        mutate(stream, rng);
        SCOPED_TRACE("seed " + std::to_string(seed) + " iteration " + std::to_string(iteration));
        cli::MemoryInput input(stream, (size_t)rng.range(1, 64));
        cli::Y4mReader reader(input);
        if (!reader.read_header()) {
            ASSERT_FALSE(reader.error().empty());
            continue;
        }
        cli::RawFrame frame;
        cli::Y4mReader::Result result;
        size_t frame_bytes = reader.header().format.frame_bytes();
        while ((result = reader.read_frame(frame)) == cli::Y4mReader::FRAME)
            ASSERT_EQ(frame.data.size(), frame_bytes);
        // A frame is only ever made of bytes that were there.
        ASSERT_LE((size_t)reader.frames_read() * frame_bytes, stream.size());
        if (result == cli::Y4mReader::ERROR) {
            ASSERT_EQ(reader.error().rfind("frame " + std::to_string(reader.frames_read()), 0), 0u)
                << reader.error();
        }
    }
}

// Whole runs through the plug-in: a mutated stream either filters completely or stops
// with a bad-input status after writing every frame it could read. (Two-thread runs on
// odd sizes are covered by the end-to-end tests.)
TEST(StreamFuzz, WholeRunsEndWithAClearStatus) {
    uint64_t seed = testsupport::test_seed() + 1;
    testsupport::Rng rng(seed);
    std::vector<std::vector<uint8_t>> seeds = seed_streams();
    for (int iteration = 0; iteration < 300; ++iteration) {
        std::vector<uint8_t> stream = seeds[rng.next() % 4];
        mutate(stream, rng);
        SCOPED_TRACE("seed " + std::to_string(seed) + " iteration " + std::to_string(iteration));

        cli::MemoryInput count_input(stream);
        cli::Y4mReader counter(count_input);
        int readable = 0;
        if (counter.read_header()) {
            cli::RawFrame frame;
            while (counter.read_frame(frame) == cli::Y4mReader::FRAME)
                ++readable;
        }

        cli::Options options;
        options.settings.next_frame = rng.range(0, 1) == 1;
        cli::MemoryInput input(stream);
        cli::MemoryOutput output;
        cli::Progress quiet(stderr, false);
        cli::RunResult result = cli::filter_stream(
            options, "in", input, [&](std::string &) -> cli::OutputStream * { return &output; }, quiet);
        ASSERT_TRUE(result.status == cli::STATUS_DONE || result.status == cli::STATUS_BAD_INPUT);
        ASSERT_EQ(result.frames_written, readable);
        ASSERT_EQ(result.status == cli::STATUS_DONE, result.messages.empty());
    }
}

}  // namespace
