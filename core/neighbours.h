// Where the core gets the frames around the one it filters. The owner answers for frame n
// (n - 1 or n + 1 of the current frame) whether it has that frame's input; where it holds the
// input as a whole picture, laid out like the current one, it hands that over too. An owner
// that makes a band's rows itself (from samples of another form) answers "there" without
// a picture and gives the rows to slices_run_rows.
#pragma once

#include "base/pixel_yc.h"

struct NeighbourFrame {
    bool present;            // false: no such frame (before the first, past the last, not held)
    const PIXEL_YC *pixels;  // the picture where the owner holds it whole, else null
};

struct NeighbourSource {
    NeighbourFrame (*frame)(void *owner, int n);
    void *owner;
};
