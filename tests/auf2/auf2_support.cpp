/*
 * Provides what the plug-in tests share: the host of the plug-in under test, unique effect ids,
 * the settings and their table, random RGBA clips, and reference pictures. A reference picture
 * takes this path: each RGBA frame is converted to YC48 by a formula coded here, served through a
 * KnownFrames source to a HostSimulator running the 32-bit filter table, and the filtered frame is
 * converted back to RGBA. KnownFrames decides which neighbouring frames the reference host can
 * see. reference_frame fixes that set for a single call, while reference_playback grows it one
 * frame at a time.
 */
#include "tests/auf2/auf2_support.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

#include "host/settings.h"
#include "host2/filter2_abi.h"
#include "tests/support/guarded.h"

namespace auf2test {

namespace {

std::string plugin_path;
// Effect ids unique over the whole run: the plug-in keeps its effects between tests.
std::atomic<int64_t> next_effect_id{1};

// Frames of a clip, of which only some exist.
class KnownFrames : public hostsim::FrameSource {
  public:
    KnownFrames(std::vector<hostsim::Image> frames, std::set<int> known)
        : frames_(std::move(frames)), known_(std::move(known)) {}
    const hostsim::Image *frame(int n) override {
        // A frame is served only if it is in the known set and inside the clip. For example, known
        // {-1} with n = -1 gives nullptr, which is how frame 0 "with the previous frame" ends up
        // with no neighbour.
        return known_.count(n) && n >= 0 && n < (int)frames_.size() ? &frames_[n] : nullptr;
    }
    int frame_count() const override { return (int)frames_.size(); }
    // This is a mutable reference, so reference_playback can add frames to the source that the
    // host already reads.
    std::set<int> &known() { return known_; }

  private:
    std::vector<hostsim::Image> frames_;
    std::set<int> known_;
};

// The conversions of the reference, written from the formula (host2/colour.h) pixel by pixel
// and apart from the plug-in's kernels, so that an error in those shows instead of cancelling
// out on both sides of a comparison.
int64_t floor_q16(int64_t value) {  // value / 65536, rounded down also below zero
    // Rounds toward minus infinity, where plain division would truncate: -1 gives -((1 + 65535) /
    // 65536) = -1 rather than 0.
    return value >= 0 ? value / 65536 : -((-value + 65535) / 65536);
}

PIXEL_YC reference_yc(const PIXEL_RGBA &p) {
    const int64_t r = p.r, g = p.g, b = p.b;
    // The Y coefficients sum to 1052688 and each chroma row sums to 0. So grey has cb = cr = 0,
    // and white (255) gives floor((268435440 + 32768) / 65536) = 4096.
    return PIXEL_YC{(int16_t)floor_q16(314754 * r + 617928 * g + 120006 * b + 32768),
                    (int16_t)floor_q16(-177626 * r - 348718 * g + 526344 * b + 32768),
                    (int16_t)floor_q16(526344 * r - 440747 * g - 85597 * b + 32768)};
}

// Adding half of 65536 before the floor rounds to the nearest value. For example, y = 4096 with no
// chroma gives 4080 * 4096 = 255 * 65536, and the result is 255.
uint8_t to_byte(int64_t q16) { return (uint8_t)std::clamp<int64_t>(floor_q16(q16 + 32768), 0, 255); }

// A pixel the filter left as it was keeps its bytes; any other takes the converted colour
// and keeps its alpha.
PIXEL_RGBA reference_rgba(const PIXEL_YC &filtered, const PIXEL_YC &input, const PIXEL_RGBA &original) {
    // The filtered pixel is compared with its own YC input, not with the original. The conversion
    // does not exactly invert, so an untouched pixel would otherwise drift by rounding.
    if (filtered.y == input.y && filtered.cb == input.cb && filtered.cr == input.cr)
        return original;
    const int64_t y = filtered.y, cb = filtered.cb, cr = filtered.cr;
    return PIXEL_RGBA{to_byte(4080 * y + 5720 * cr), to_byte(4080 * y - 1404 * cb - 2914 * cr),
                      to_byte(4080 * y + 7230 * cb), original.a};
}

std::vector<hostsim::Image> yc_clip(const std::vector<Picture> &clip) {
    std::vector<hostsim::Image> frames;
    for (const Picture &p : clip)
        frames.push_back(to_yc(p, p.w + 3));  // a padded stride: the editor's images have one
    return frames;
}

// The 32-bit plug-in's YC48 output back to RGBA.
Picture back_to_rgba(const hostsim::Image &filtered, const hostsim::Image &input, const Picture &original) {
    Picture out = original;
    for (int y = 0; y < filtered.h; ++y)
        for (int x = 0; x < filtered.w; ++x)
            out.at(x, y) = reference_rgba(filtered.at(x, y), input.at(x, y), original.at(x, y));
    return out;
}

hostsim::HostSimulator *make_reference(hostsim::FrameSource &source, const Settings &settings) {
    // Returns an owning raw pointer, which both callers wrap in unique_ptr. The host gets the
    // source's address, and the callers declare the source first so that it is destroyed after the
    // host.
    hostsim::HostSimulator *host = new hostsim::HostSimulator(GetFilterTable);
    host->set_source(&source);
    host->init();
    settings.apply(*host);
    return host;
}

}  // namespace

void set_plugin_path(const std::string &path) { plugin_path = path; }
// An empty path means the linked-in plug-in is used.
bool plugin_linked() { return plugin_path.empty(); }

std::unique_ptr<Editor2Simulator> make_host() {
    if (plugin_path.empty())
        return std::make_unique<Editor2Simulator>(GetFilterPluginTable);
    return std::make_unique<Editor2Simulator>(plugin_path);
}

// The post-increment on the atomic hands out 1, 2, 3… with no repeat, even from several threads.
int64_t new_effect_id() { return next_effect_id++; }

std::string Settings::key() const {
    // Shows the tap slider value v as 2v + 3 taps, so tap 2 reads "taps=7". Every field is in the
    // key, so equal keys mean equal settings.
    return "taps=" + std::to_string(2 * tap + 3) + " top=" + std::to_string(top) + " bottom=" +
           std::to_string(bottom) + " motion=" + std::to_string(motion) + (simd ? " simd" : "") +
           (show ? " show" : "");
}

void Settings::apply(Editor2Simulator &host, int64_t id) const {
    // Records are found by the editor's UTF-16 labels, written as the same code units the table
    // test expects.
    host.set_track(id, L"tap", tap);
    host.set_track(id, L"\u4E0A", top);
    host.set_track(id, L"\u4E0B", bottom);
    host.set_track(id, L"\u52D5\u304D", motion);
    host.set_check(id, L"MMX/SSE", simd);
    host.set_check(id, L"\u52D5\u304D\u306E\u8868\u793A", show);
}

void Settings::apply(hostsim::HostSimulator &host) const {
    host.set_track(TRACK_TAP, tap);
    host.set_track(TRACK_TOP, top);
    host.set_track(TRACK_BOTTOM, bottom);
    host.set_track(TRACK_MOTION, motion);
    host.set_check(CHECK_SIMD, simd);
    host.set_check(CHECK_SHOW_MOTION, show);
    // The three checks this editor does not show are forced off, so the reference runs with the
    // settings the plug-in under test can have.
    host.set_check(CHECK_NEXT_FRAME, 0);
    host.set_check(CHECK_MAX, 0);
    host.set_check(CHECK_MULTITHREAD, 0);
}

// Fields are tap, top, bottom, motion, simd, show: motion 24 with MMX/SSE on.
Settings defaults() { return Settings{0, 0, 0, 24, true, false}; }

std::vector<Settings> settings_table() {
    std::vector<Settings> list;
    // Drops a row whose key is already listed, keeping the first occurrence.
    auto add = [&](Settings s) {
        for (const Settings &o : list)
            if (o.key() == s.key())
                return;
        list.push_back(s);
    };
    // Show follows the parity of tap + pair, so pairs 0 and 2 repeat each other. That leaves 3
    // taps × 2 simd × 2 shows = 12 rows here, and 21 rows in all.
    for (int tap : {0, 2, 6})
        for (int simd = 0; simd <= 1; ++simd)
            for (int pair = 0; pair < 3; ++pair)
                add({tap, 0, 0, 24, simd != 0, (tap + pair) % 2 != 0});
    add({3, 5, 3, 24, true, false});
    add({1, 64, 0, 24, true, true});
    add({4, 2, 64, 7, false, false});
    for (int motion : {0, 1, 256})
        for (int simd = 0; simd <= 1; ++simd)
            add({5, 1, 2, motion, simd != 0, true});
    return list;
}

Picture textured_picture(int w, int h, uint32_t seed) {
    Picture p(w, h);
    testsupport::Rng rng(seed);
    for (PIXEL_RGBA &px : p.pixels)
        px = PIXEL_RGBA{(uint8_t)rng.next(), (uint8_t)rng.next(), (uint8_t)rng.next(), (uint8_t)rng.next()};
    return p;
}

std::vector<Picture> moving_clip(int frames, int w, int h, int step, uint32_t seed) {
    const Picture background = textured_picture(w, h, seed);
    const Picture texture = textured_picture(w, h, seed + 1);
    // The square is half the height but at least 2 pixels, centred vertically. With h = 26, size =
    // 13 and y0 = 6.
    const int size = h / 2 > 2 ? h / 2 : 2, y0 = (h - size) / 2;
    std::vector<Picture> clip;
    for (int f = 0; f < frames; ++f) {
        Picture p = background;
        for (int y = y0; y < y0 + size && y < h; ++y) {
            // Odd rows start step / 2 further left. With step 3 at frame 2, even rows start at x =
            // 6 and odd rows at x = 5. Columns outside the picture are skipped below.
            const int x0 = f * step - ((y & 1) ? step / 2 : 0);
            for (int x = x0; x < x0 + size; ++x)
                if (x >= 0 && x < w) {
                    PIXEL_RGBA t = texture.at(x, y);
                    t.a = p.at(x, y).a;  // the object's alpha stays its own
                    p.at(x, y) = t;
                }
        }
        clip.push_back(p);
    }
    return clip;
}

hostsim::Image to_yc(const Picture &picture, int stride) {
    hostsim::Image image(picture.w, picture.h, stride);
    for (int y = 0; y < picture.h; ++y)
        for (int x = 0; x < picture.w; ++x)
            image.at(x, y) = reference_yc(picture.at(x, y));
    return image;
}

Picture reference_frame(const std::vector<Picture> &clip, int n, const std::set<int> &known,
                        const Settings &settings) {
    // Frame n itself is always added to the known set, so the frame being filtered always exists.
    std::set<int> frames = known;
    frames.insert(n);
    // A new host is made for each call, so no history from earlier calls affects this frame.
    KnownFrames source(yc_clip(clip), frames);
    std::unique_ptr<hostsim::HostSimulator> host(make_reference(source, settings));
    hostsim::Image out;
    if (host->process(n, &out) != TRUE)
        return Picture();
    return back_to_rgba(out, *source.frame(n), clip[n]);
}

std::vector<Picture> reference_playback(const std::vector<Picture> &clip, const Settings &settings) {
    // A single host serves the whole loop and keeps its own history. Each frame becomes known just
    // before it is processed, so frame n sees only frames 0 to n.
    KnownFrames source(yc_clip(clip), {});
    std::unique_ptr<hostsim::HostSimulator> host(make_reference(source, settings));
    std::vector<Picture> out;
    for (int n = 0; n < (int)clip.size(); ++n) {
        source.known().insert(n);
        hostsim::Image filtered;
        if (host->process(n, &filtered) != TRUE)
            return {};
        out.push_back(back_to_rgba(filtered, *source.frame(n), clip[n]));
    }
    return out;
}

std::string difference(const Picture &expected, const Picture &got) {
    if (expected.w != got.w || expected.h != got.h)
        return "size " + std::to_string(got.w) + "x" + std::to_string(got.h) + ", expected " +
               std::to_string(expected.w) + "x" + std::to_string(expected.h);
    for (int y = 0; y < got.h; ++y)
        for (int x = 0; x < got.w; ++x) {
            const PIXEL_RGBA &e = expected.at(x, y), &g = got.at(x, y);
            // Only the first differing pixel in row order is reported.
            if (std::memcmp(&e, &g, sizeof e) != 0) {
                char text[160];
                std::snprintf(text, sizeof text, "pixel (%d, %d): rgba %d %d %d %d, expected %d %d %d %d", x, y,
                              g.r, g.g, g.b, g.a, e.r, e.g, e.b, e.a);
                return text;
            }
        }
    return "";
}

size_t resident_bytes() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return counters.WorkingSetSize;
#else
    // The second field of statm is the resident page count, which is multiplied by the page size
    // below. If the file cannot be opened, or both fields are not read, the result is 0.
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long pages = 0, resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? (size_t)resident * (size_t)sysconf(_SC_PAGESIZE) : 0;
#endif
}

}  // namespace auf2test
