// The motion weight curve, observed through the plug-in. A two-frame clip is laid out so
// that the output luma of sample k is exactly W(m = k) - 4096: samples sit on odd rows
// between rows whose 3-tap low-pass cancels to 0, and the difference of sample k alone is
// 2k, so its five-point cross has m = k. Running frame 1 for each threshold 1..256 reads
// the weight of every m from 0 to 2367 for every threshold.
#pragma once

#include <string>

#include "strict_host.h"

namespace wintest {

// W(m, threshold) in integers only: the factor single(double(64 / threshold^2)) by long
// division rounded to 53 and then to 24 bits, and floor(m^2 * f + 1/2) capped at 4096.
int exact_weight(int m, int threshold);
float exact_factor(int threshold);  // the factor, for messages only

// The weights the design lists as examples; a reference that misses one is wrong.
std::string check_reference_examples();

Clip weight_clip();

struct WeightReport {
    long checked = 0;
    long mismatches = 0;
    int largest_deviation = 0;
    std::string first;  // the first mismatch, or why the run could not be read
};

// With `simd` off the scalar kernel must give exact_weight for every sample and threshold.
// With it on (SSE kernel, when the plug-in's probe allows) each weight must lie within 2 of
// it (within 1 below 2700), be 0 for m = 0, 4096 for m > 8 * threshold, and never fall as
// m grows. The host must be initialised; the settings are left as the check set them.
WeightReport check_weights(Host &host, bool simd);

}  // namespace wintest
