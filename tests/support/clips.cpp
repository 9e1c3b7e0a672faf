/*
 * Builds synthetic clips from the seeded Rng. still_picture fills every pixel with random values,
 * y in 0..4096 and cb, cr in -2048..2048, with both ends included. still_clip repeats one such
 * picture. moving_square_clip pastes a second texture, seeded with seed + 1, onto copies of one
 * background.
 */
#include "clips.h"

#include "guarded.h"

namespace testsupport {

hostsim::Image still_picture(int w, int h, int stride, uint32_t seed) {
    hostsim::Image image(w, h, stride);
    Rng rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.at(x, y) = PIXEL_YC{(int16_t)rng.range(0, 4096), (int16_t)rng.range(-2048, 2048),
                                      (int16_t)rng.range(-2048, 2048)};
    return image;
}

std::vector<hostsim::Image> still_clip(int frames, int w, int h, int stride, uint32_t seed) {
    return std::vector<hostsim::Image>((size_t)frames, still_picture(w, h, stride, seed));
}

bool inside_square(int x, int y, int x0, int y0, int size) {
    return x >= x0 && x < x0 + size && y >= y0 && y < y0 + size;
}

std::vector<hostsim::Image> moving_square_clip(int frames, int w, int h, int stride, int size,
                                               int step, uint32_t seed) {
    hostsim::Image background = still_picture(w, h, stride, seed);
    hostsim::Image texture = still_picture(size, size, size, seed + 1);
    std::vector<hostsim::Image> clip;
    for (int f = 0; f < frames; ++f) {
        hostsim::Image frame = background;
        // The square starts at column 0, moves step columns per frame and is centred vertically:
        // with h 12 and size 5, y0 is 3. Pixels past the right or bottom edge are dropped.
        int x0 = f * step, y0 = (h - size) / 2;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (x0 + x < w && y0 + y < h && y0 + y >= 0)
                    frame.at(x0 + x, y0 + y) = texture.at(x, y);
        clip.push_back(frame);
    }
    return clip;
}

}  // namespace testsupport
