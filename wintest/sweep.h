// Every settings combination the comparison covers, the synthetic clips it runs over and the
// order in which frames are asked for. The native build and the .auf are driven through
// exactly this sequence, so their hashes must agree call for call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "strict_host.h"

namespace wintest {

struct Combo {
    int tap;
    int top;
    int bottom;
    int motion;
    int checks;  // bit i = check box i (CHECK_SIMD is bit 0, CHECK_MULTITHREAD bit 4)
};

// Filter lengths 0..6, three margin pairs, motion 0/1/24/256 and all 32 check-box
// combinations (two-thread on and off among them).
std::vector<Combo> all_combos();
std::string describe(const Combo &combo);

// Whether the combination's output depends on the SSE motion kernel, whose weights follow
// the processor's reciprocal estimate (when the plug-in's probe allows SSE).
inline bool uses_simd_motion(const Combo &combo) { return (combo.checks & 1) && combo.motion > 0; }

// The clips: one with spare columns (w 37, stride 40), one with stride equal to width, one
// of a single row; moving content, combing, noise and a frame with extreme values.
std::vector<Clip> sweep_clips();

struct ComboResult {
    Combo combo;
    std::vector<uint64_t> hashes;  // one per func_proc call, in the order of the sweep
};

// Sets the combination's settings as the editor would (a func_update per changed value),
// then processes the frame sequence of every clip.
ComboResult run_combo(Host &host, std::vector<Clip> &clips, const Combo &combo);

}  // namespace wintest
