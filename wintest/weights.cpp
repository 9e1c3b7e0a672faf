/*
 * Builds an exact integer reference for the motion weight curve and checks the plug-in against it.
 * divide and narrow compute the threshold factor as a mantissa and a power-of-two exponent,
 * rounded to nearest with ties to even: first to 53 bits, then to 24. exact_weight scales m
 * squared by that factor and rounds. check_reference_examples tests the reference against fixed
 * cases and the 4096 boundary. weight_clip lays out a two-frame clip in which each sample's output
 * encodes one weight, and check_weights runs that clip through a Host once per threshold,
 * comparing every sample exactly or within a tolerance.
 */
#include "weights.h"

#include <cmath>
#include <cstdlib>

#include "host/settings.h"

namespace wintest {

namespace {

// A binary value kept as an integer mantissa and a power-of-two exponent, so each rounding step
// can be done exactly in integers.
struct Dyadic {
    uint64_t mantissa;  // `bits` significant bits
    int exponent;       // value = mantissa * 2^exponent
};

// num / den rounded to `bits` significant bits, to nearest with ties to even.
Dyadic divide(uint64_t num, uint64_t den, int bits) {
    // Both num and den must be nonzero, or the first loop never ends. The two loops scale num/den
    // into [1, 2) and keep the shift in e; for example, 4096 / 64 doubles den six times, giving e
    // = 6.
    int e = 0;
    while (num < den) {
        num <<= 1;
        --e;
    }
    while (num >= 2 * den) {
        den <<= 1;
        ++e;
    }
    // Long division gives one quotient bit per step. After normalising, the first bit is always 1,
    // so m ends with exactly `bits` significant bits.
    uint64_t m = 0;
    for (int i = 0; i < bits; ++i) {
        m <<= 1;
        if (num >= den) {
            m |= 1;
            num -= den;
        }
        num <<= 1;
    }
    // The next quotient bit is the guard bit, and any remainder left over is the sticky bit. The
    // result rounds up when guard is set and either sticky is set or m is odd, so an exact tie
    // goes to even.
    bool guard = num >= den;
    if (guard)
        num -= den;
    bool sticky = num != 0;
    // m has `bits` digits with its leading one worth 2^e, so one unit of m is 2^(e - bits + 1).
    // For 64 with bits = 53, m = 2^52 and the exponent is 6 - 52 = -46.
    int exponent = e - bits + 1;
    if (guard && (sticky || (m & 1))) {
        // Rounding up can carry m to 2^bits. Halving it then keeps `bits` bits, and nothing is
        // lost because the low bit is 0.
        if (++m == (uint64_t)1 << bits) {
            m >>= 1;
            ++exponent;
        }
    }
    return Dyadic{m, exponent};
}

// Rounds a dyadic of `from` bits to `to` bits, to nearest with ties to even.
Dyadic narrow(Dyadic d, int from, int to) {
    // drop must be at least 1 for half to exist. low is the part being discarded and half is its
    // midpoint, so the tie and round-up tests match those of divide.
    int drop = from - to;
    uint64_t low = d.mantissa & (((uint64_t)1 << drop) - 1);
    uint64_t half = (uint64_t)1 << (drop - 1);
    Dyadic r{d.mantissa >> drop, d.exponent + drop};
    if (low > half || (low == half && (r.mantissa & 1))) {
        if (++r.mantissa == (uint64_t)1 << to) {
            r.mantissa >>= 1;
            ++r.exponent;
        }
    }
    return r;
}

// 8 * threshold squared is 64 * threshold^2, so 4096 / q^2 is 64 / threshold^2. For threshold 24,
// q = 192 and 4096 / 36864 = 1/9, which the examples expect as 0.1111111119389534f.
Dyadic factor(int threshold) {
    uint64_t q = 8 * (uint64_t)threshold;
    return narrow(divide(4096, q * q, 53), 53, 24);
}

// 64 samples on each of 37 rows make 2368 samples, so m runs from 0 to 2367. Samples sit on even
// columns of odd rows, which is why the width is doubled and the height is 2 * rows + 1. The
// stride leaves four extra pixels on each row.
const int SAMPLES_PER_ROW = 64;
const int SAMPLE_ROWS = 37;
const int WEIGHT_W = 2 * SAMPLES_PER_ROW;
const int WEIGHT_STRIDE = WEIGHT_W + 4;
const int WEIGHT_H = 2 * SAMPLE_ROWS + 1;
const int SAMPLES = SAMPLES_PER_ROW * SAMPLE_ROWS;

}  // namespace

// W is floor(m^2 * f + 1/2) with f = mantissa * 2^-s, and (2p + 2^s) >> (s + 1) computes that
// rounding in integers. When 2p exceeds 8191 * 2^s, m^2 * f is above 4095.5 and the result is
// capped at 4096. For threshold 1, s = 17: m = 7 gives 3136, and m = 8 passes the cap and gives
// 4096.
int exact_weight(int m, int threshold) {
    Dyadic f = factor(threshold);
    int s = -f.exponent;  // f <= 64 with a 24-bit mantissa, so s >= 17
    uint64_t p = (uint64_t)m * (uint64_t)m * f.mantissa;
    if (2 * p > ((uint64_t)8191 << s))
        return 4096;
    return (int)((2 * p + ((uint64_t)1 << s)) >> (s + 1));
}

// The mantissa has 24 bits, so the float holds the factor exactly.
float exact_factor(int threshold) {
    Dyadic f = factor(threshold);
    return std::ldexp((float)f.mantissa, f.exponent);
}

// Each row holds threshold, m and the expected W. The first row that differs is described; an
// empty string means every row and boundary held.
std::string check_reference_examples() {
    static const int cases[][3] = {
        {1, 1, 64},        {1, 2, 256},      {1, 7, 3136},      {1, 8, 4096},     {24, 2, 0},
        {24, 3, 1},        {24, 48, 256},    {24, 96, 1024},    {24, 100, 1111},  {24, 191, 4053},
        {24, 192, 4096},   {24, 50, 278},    {256, 22, 0},      {256, 23, 1},     {256, 1024, 1024},
        {256, 2047, 4092}, {256, 2048, 4096}, {171, 515, 581},  {219, 1527, 3111},
    };
    for (const auto &c : cases) {
        int got = exact_weight(c[1], c[0]);
        if (got != c[2])
            return "threshold " + std::to_string(c[0]) + " m " + std::to_string(c[1]) + ": reference gives " +
                   std::to_string(got) + ", the design says " + std::to_string(c[2]);
    }
    for (int t = 1; t <= 256; ++t) {
        // W reaches 4096 exactly at m = 8 * threshold, and stays below it just before.
        if (exact_weight(8 * t, t) != 4096 || exact_weight(8 * t - 1, t) >= 4096)
            return "threshold " + std::to_string(t) + ": reference is not 4096 exactly from m = 8 * threshold";
    }
    // The floats are compared for exact equality on purpose, because the factor has already been
    // rounded to 24 bits.
    if (exact_factor(24) != 0.1111111119389534f || exact_factor(1) != 64.0f || exact_factor(256) != 0.0009765625f)
        return "reference factor differs from the design's examples";
    return "";
}

// Both frames alternate luma rows of +4096 and -4096 across the whole stride, with chroma at 0.
// The second frame changes only the cb of sample k, setting it to 2k; the largest value, 4734,
// fits in int16.
Clip weight_clip() {
    Image before(WEIGHT_W, WEIGHT_H, WEIGHT_STRIDE);
    for (int y = 0; y < WEIGHT_H; ++y)
        for (int x = 0; x < WEIGHT_STRIDE; ++x)
            before.at(x, y) = PIXEL_YC{(int16_t)((y & 1) ? -4096 : 4096), 0, 0};
    Image after = before;
    for (int k = 0; k < SAMPLES; ++k)
        after.at(2 * (k % SAMPLES_PER_ROW), 2 * (k / SAMPLES_PER_ROW) + 1).cb = (int16_t)(2 * k);
    return Clip({before, after});
}

WeightReport check_weights(Host &host, bool simd) {
    WeightReport report;
    static Clip clip = weight_clip();
    host.change_track(TRACK_TAP, 0);
    host.change_track(TRACK_TOP, 0);
    host.change_track(TRACK_BOTTOM, 0);
    host.change_check(CHECK_SIMD, simd ? 1 : 0);
    host.change_check(CHECK_SHOW_MOTION, 0);
    host.change_check(CHECK_NEXT_FRAME, 0);
    host.change_check(CHECK_MAX, 0);
    host.change_check(CHECK_MULTITHREAD, 0);
    host.set_source(&clip);
    Image out;
    for (int t = 1; t <= 256; ++t) {
        host.change_track(TRACK_MOTION, t);
        // A failed process call counts as one mismatch and ends the sweep, so no later threshold
        // is read.
        if (host.process(1, &out) != TRUE) {
            report.first = "func_proc failed at threshold " + std::to_string(t);
            ++report.mismatches;
            break;
        }
        int previous = 0;
        for (int k = 0; k < SAMPLES; ++k) {
            // The clip's layout makes the output luma W - 4096, so adding 4096 recovers W.
            int got = out.at(2 * (k % SAMPLES_PER_ROW), 2 * (k / SAMPLES_PER_ROW) + 1).y + 4096;
            int want = exact_weight(k, t);
            bool ok;
            if (!simd) {
                ok = got == want;
            } else {
                int deviation = std::abs(got - want);
                report.largest_deviation = std::max(report.largest_deviation, deviation);
                // The SIMD rules: the deviation must be at most 1 below 2700 and at most 2 from
                // there up. Each value must not fall below the previous sample's, which restarts
                // at 0 for each threshold. W must be 0 at k = 0, and exactly 4096 beyond m = 8t;
                // for t = 24 that means from k = 193 on.
                ok = deviation <= (want < 2700 ? 1 : 2) && got >= previous && (k != 0 || got == 0) &&
                     (k <= 8 * t || got == 4096);
            }
            previous = got;
            ++report.checked;
            if (!ok) {
                // Only the first mismatch of the whole run is described; later ones are only
                // counted.
                if (report.mismatches == 0)
                    report.first = "threshold " + std::to_string(t) + " m " + std::to_string(k) + ": expected " +
                                   (simd ? "about " : "") + std::to_string(want) + ", got " + std::to_string(got);
                ++report.mismatches;
            }
        }
    }
    host.set_source(nullptr);
    return report;
}

}  // namespace wintest
