// Helpers of the worker and two-thread tests: random clips and settings, a whole-buffer
// comparison that names the first differing pixel, and a look at plugin_worker()->processing_lock from a
// thread other than the host thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/callbacks.h"
#include "host/settings.h"
#include "host/worker.h"
#include "simulator/host_simulator.h"
#include "tests/support/guarded.h"

namespace twothread {

using hostsim::Image;

// A random picture of nominal values, padding columns included.
inline Image random_picture(testsupport::Rng &rng, int w, int h, int stride) {
    Image image(w, h, stride);
    for (PIXEL_YC &p : image.pixels)
        p = PIXEL_YC{(int16_t)rng.range(0, 4096), (int16_t)rng.range(-2048, 2048),
                     (int16_t)rng.range(-2048, 2048)};
    return image;
}

// A clip whose frames differ from the one before in a few random rectangles, so that the
// maps hold still areas, moving areas and everything between.
inline std::vector<Image> random_clip(testsupport::Rng &rng, int frames, int w, int h, int stride) {
    std::vector<Image> clip{random_picture(rng, w, h, stride)};
    for (int f = 1; f < frames; ++f) {
        Image next = clip.back();
        for (int r = rng.range(1, 3); r > 0; --r) {
            int x0 = rng.range(0, w - 1), y0 = rng.range(0, h - 1);
            int x1 = rng.range(x0, w - 1), y1 = rng.range(y0, h - 1);
            int change = rng.range(1, 600);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    PIXEL_YC &p = next.at(x, y);
                    p.y = (int16_t)((p.y + change * (1 + (x + y) % 3)) % 4097);
                    p.cb = (int16_t)(p.cb / 2 + rng.range(-64, 64));
                }
        }
        clip.push_back(next);
    }
    return clip;
}

struct Settings {
    int track[TRACK_COUNT];
    int check[CHECK_COUNT];
};

// Any slider value in range (margins sometimes larger than the picture), motion 0 now and
// then, every check box at random.
inline Settings random_settings(testsupport::Rng &rng, int h) {
    Settings s{};
    s.track[TRACK_TAP] = rng.range(0, 6);
    s.track[TRACK_TOP] = rng.range(0, 3) == 0 ? rng.range(0, 64) : rng.range(0, h + 1);
    s.track[TRACK_BOTTOM] = rng.range(0, 3) == 0 ? rng.range(0, 64) : rng.range(0, h + 1);
    s.track[TRACK_MOTION] = rng.range(0, 7) == 0 ? 0 : rng.range(1, 256);
    for (int i = 0; i < CHECK_COUNT; ++i)
        s.check[i] = rng.range(0, 1);
    return s;
}

inline void apply(hostsim::HostSimulator &host, const Settings &s) {
    for (int i = 0; i < TRACK_COUNT; ++i)
        host.set_track(i, s.track[i], false);
    for (int i = 0; i < CHECK_COUNT; ++i)
        host.set_check(i, s.check[i], false);
}

inline std::string describe(const Settings &s) {
    std::ostringstream out;
    out << "tap " << s.track[TRACK_TAP] << " top " << s.track[TRACK_TOP] << " bottom "
        << s.track[TRACK_BOTTOM] << " motion " << s.track[TRACK_MOTION] << " checks";
    for (int i = 0; i < CHECK_COUNT; ++i)
        out << ' ' << s.check[i];
    return out.str();
}

// Empty when the two buffers are equal, padding included; else the first difference.
inline std::string first_difference(const Image &expected, const Image &got) {
    if (expected.w != got.w || expected.h != got.h || expected.max_w != got.max_w)
        return "geometry differs";
    for (int y = 0; y < expected.h; ++y)
        for (int x = 0; x < expected.max_w; ++x) {
            const PIXEL_YC &e = expected.at(x, y), &g = got.at(x, y);
            if (e.y != g.y || e.cb != g.cb || e.cr != g.cr) {
                std::ostringstream out;
                out << "first mismatch at x " << x << " y " << y << ": expected (" << e.y << ", "
                    << e.cb << ", " << e.cr << ") got (" << g.y << ", " << g.cb << ", " << g.cr
                    << ")";
                return out.str();
            }
        }
    return "";
}

// Whether plugin_worker()->processing_lock is free, seen from a thread that is not the host thread.
inline bool lock_free_elsewhere() {
    bool free = false;
    std::thread other([&free] { free = worker_testing::lock_is_free(plugin_worker()); });
    other.join();
    return free;
}

// Polls `done` for up to `limit`; whether it came true.
template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition done) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace twothread
