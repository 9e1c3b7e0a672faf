// The filter's settings as the core takes them: one typed record per call, made by each door
// from whatever its user set (the editor's sliders, an effect's items, the tool's options).
#pragma once

struct FilterSettings {
    int taps = 3;            // vertical low-pass length: 3, 5, ..., 15
    int top = 0;             // rows at the top the low-pass leaves unfiltered
    int bottom = 0;          // rows at the bottom the same
    int motion = 24;         // motion threshold; 0 or less filters every pixel fully
    bool simd = true;        // the SIMD kernels (SSE's ones only where the processor has it)
    bool show_motion = false;  // paint the motion weights into the chroma
    bool next_frame = false;   // a second map against frame n + 1
    bool use_max = false;      // with two maps, the larger weight instead of the smaller
};

// The filter length's slot among the seven each half of the low-pass table holds: taps
// outside 3..15 are taken as the nearest length, an even count as the one below.
inline int taps_slot(int taps) {
    const int slot = (taps - 3) / 2;
    return taps < 3 ? 0 : (slot > 6 ? 6 : slot);
}
