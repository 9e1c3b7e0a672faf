// What the tests of the 64-bit editor's plug-in share: the plug-in under test (linked in, or
// the DLL named by --plugin=PATH), RGBA clips, the settings table, and the reference: the
// 32-bit plug-in through the existing host simulator on the same frames in YC48.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "simulator/host_simulator.h"
#include "simulator2/editor2_simulator.h"

namespace auf2test {

using hostsim2::Editor2Simulator;
using hostsim2::Picture;

// The DLL the tests load, or empty: then they run the plug-in's code linked in.
void set_plugin_path(const std::string &path);
bool plugin_linked();
// A host of the plug-in under test; every effect id a test uses is new to the plug-in.
std::unique_ptr<Editor2Simulator> make_host();
int64_t new_effect_id();

// The settings this editor shows; the others of the 32-bit plug-in stay off.
struct Settings {
    int tap, top, bottom, motion;
    bool simd, show;
    std::string key() const;
    void apply(Editor2Simulator &host, int64_t effect_id) const;
    void apply(hostsim::HostSimulator &host) const;
};
Settings defaults();
// The 32-bit plug-in's table of settings from its recorded-output test, less the settings
// this editor leaves out (rows that differed only by them are taken once).
std::vector<Settings> settings_table();

// A textured picture of random colours and random alpha.
Picture textured_picture(int w, int h, uint32_t seed);
// `frames` frames: a textured background with a square that moves `step` pixels right per
// frame, its odd rows lagging behind as in a woven interlaced frame.
std::vector<Picture> moving_clip(int frames, int w, int h, int step, uint32_t seed);

// A picture in YC48 by the documented formula (host2/colour.h), computed here pixel by pixel
// rather than by the plug-in's kernels; rows `stride` pixels apart.
hostsim::Image to_yc(const Picture &picture, int stride);

// Frame n of `clip` as the 32-bit plug-in filters it when its host has only the frames in
// `known` (every other frame is missing, as at the ends of a clip), back in RGBA by the
// documented formula.
Picture reference_frame(const std::vector<Picture> &clip, int n, const std::set<int> &known,
                        const Settings &settings);

// Forward playback of `clip` through one 32-bit plug-in whose host has, at each frame, the
// frames played so far: what the new editor can know during playback.
std::vector<Picture> reference_playback(const std::vector<Picture> &clip, const Settings &settings);

// The first differing pixel of two pictures, as text, or empty when they are equal.
std::string difference(const Picture &expected, const Picture &got);

// Resident memory of the process in bytes (0 where it cannot be read).
size_t resident_bytes();

}  // namespace auf2test
