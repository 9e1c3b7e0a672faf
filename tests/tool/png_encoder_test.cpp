// The preview's PNG encoder against stb's own decoder: pixels come back exactly, whatever the
// row stride, and a picture beyond the encoder's limits is refused rather than written.
#include "cli/preview/png_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>

// stb's own writer, as the reference the encoder's bytes must match.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace {

std::vector<uint8_t> encoded(const std::vector<uint8_t> &rgb, int width, int height,
                             size_t stride) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(cli::encode_rgb_png(rgb.data(), width, height, stride, error,
                                    [&](const uint8_t *data, size_t bytes) {
                                        file.insert(file.end(), data, data + bytes);
                                    }))
        << error;
    return file;
}

std::vector<uint8_t> by_stb(const std::vector<uint8_t> &rgb, int width, int height,
                            size_t stride) {
    std::vector<uint8_t> file;
    stbi_write_png_to_func(
        [](void *context, void *data, int bytes) {
            auto *out = static_cast<std::vector<uint8_t> *>(context);
            out->insert(out->end(), (uint8_t *)data, (uint8_t *)data + bytes);
        },
        &file, width, height, 3, rgb.data(), (int)stride);
    return file;
}

// The preview's files are the bytes stb's writer made of them before: every filter chosen,
// matches at every distance and length (runs, repeats far back, lazy matches), incompressible
// rows that fall back to stored blocks, and strides with padding.
TEST(PngEncoder, WritesTheBytesOfStbsWriter) {
    struct Case {
        const char *kind;
        int width, height, padding;
    } cases[] = {
        {"noise", 1, 1, 0},        {"noise", 2, 3, 1},        {"noise", 7, 3, 5},
        {"noise", 640, 120, 0},    {"flat", 1, 1, 0},         {"flat", 300, 40, 3},
        {"gradient", 257, 90, 0},  {"gradient", 33, 17, 1},   {"blocks", 640, 200, 0},
        {"blocks", 97, 61, 2},     {"zoomed", 600, 150, 0},   {"zoomed", 31, 11, 4},
        {"sparse", 2000, 60, 0},   {"repeat", 4096, 24, 0},
    };
    for (const Case &c : cases) {
        const uint32_t seed = (uint32_t)(c.width * 7919 + c.height * 31 + c.padding);
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + " padding " + std::to_string(c.padding) +
                     " seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const size_t stride = (size_t)c.width * 3 + (size_t)c.padding;
        std::vector<uint8_t> rgb(stride * (size_t)c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width * 3; ++x) {
                uint8_t &b = rgb[(size_t)y * stride + x];
                const std::string kind = c.kind;
                if (kind == "noise")
                    b = (uint8_t)random();
                else if (kind == "flat")
                    b = 77;
                else if (kind == "gradient")
                    b = (uint8_t)(x * 3 + y * 5);
                else if (kind == "blocks")
                    b = (uint8_t)(((x / 24) * 37 + (y / 9) * 11) ^ (x % 3 ? 0 : 0x55));
                else if (kind == "zoomed")  // pixels tripled in both directions, as the inset
                    b = (uint8_t)((x / 9) * 13 + (y / 3) * 29 + x % 3);
                else if (kind == "sparse")
                    b = random() % 50 == 0 ? (uint8_t)random() : 0;
                else  // rows repeating with a period longer than the window
                    b = (uint8_t)(((x * 2654435761u) >> 13) + (y % 2) * 3);
            }
        // Noise in the padding, which must not be read.
        for (int y = 0; y < c.height; ++y)
            for (int p = 0; p < c.padding; ++p)
                rgb[(size_t)y * stride + (size_t)c.width * 3 + p] = (uint8_t)random();
        const std::vector<uint8_t> want = by_stb(rgb, c.width, c.height, stride);
        ASSERT_FALSE(want.empty());
        const std::vector<uint8_t> got = encoded(rgb, c.width, c.height, stride);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "first difference at byte " << i;
    }
}

// A stop request ends the encoding with "interrupted", and nothing reaches the sink; asked
// often: within a few rows and within 256 KiB of compressed input.
TEST(PngEncoder, StopsWhenAskedAndWritesNothing) {
    const int width = 1500, height = 400;
    std::vector<uint8_t> rgb((size_t)width * 3 * height);
    std::mt19937 random(5);
    for (auto &b : rgb)
        b = (uint8_t)(random() % 4);
    for (int after : {0, 1, 10, 30}) {  // questions answered "no" before the "yes"
        SCOPED_TRACE(after);
        int asked = 0;
        bool wrote = false;
        std::string error;
        EXPECT_FALSE(cli::encode_rgb_png(
            rgb.data(), width, height, (size_t)width * 3, error,
            [&](const uint8_t *, size_t) { wrote = true; }, [&] { return asked++ >= after; }));
        EXPECT_EQ(error, "interrupted");
        EXPECT_FALSE(wrote);
        EXPECT_EQ(asked, after + 1);
    }
}

TEST(PngEncoder, DecodesToTheSamePixels) {
    struct Case {
        int width, height, padding;
    };
    for (const Case c : {Case{1, 1, 0}, Case{7, 3, 5}, Case{640, 481, 0}, Case{33, 17, 1}}) {
        const size_t stride = (size_t)c.width * 3 + (size_t)c.padding;
        std::mt19937 random(c.width * 1000 + c.height);
        std::vector<uint8_t> rgb(stride * (size_t)c.height);
        for (auto &b : rgb)
            b = (uint8_t)random();
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(cli::encode_rgb_png(rgb.data(), c.width, c.height, stride, error,
                                        [&](const uint8_t *data, size_t bytes) {
                                            file.insert(file.end(), data, data + bytes);
                                        }))
            << error;
        int w = 0, h = 0, channels = 0;
        stbi_uc *pixels = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &channels, 3);
        ASSERT_NE(pixels, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(channels, 3);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width * 3; ++x)
                ASSERT_EQ(pixels[(size_t)y * c.width * 3 + x], rgb[(size_t)y * stride + x])
                    << c.width << "x" << c.height << " at byte " << x << " of row " << y;
        stbi_image_free(pixels);
    }
}

TEST(PngEncoder, RefusesWhatItCannotCountAndWritesNothing) {
    const uint8_t pixel[3] = {1, 2, 3};
    bool wrote = false;
    std::string error;
    EXPECT_FALSE(cli::encode_rgb_png(pixel, 1 << 16, 1 << 14, 3, error,
                                     [&](const uint8_t *, size_t) { wrote = true; }));
    EXPECT_FALSE(wrote);
    EXPECT_EQ(error, "the picture is too large for a PNG file");
}

}  // namespace
