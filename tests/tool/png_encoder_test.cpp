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

namespace {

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
