// Scalar low-pass kernels: the readable reference. The rule per value is in lowpass_value.h,
// the margins and tap rows in lowpass_band.h.
#include "lowpass.h"
#include "lowpass_band.h"
#include "lowpass_value.h"

namespace {

// Takes the same arguments as the SIMD row filters, so lowpass_rows can call either one; the
// unnamed pointer is the row to prefetch, which this loop does not read.
template <int Half>
void filter_row(int16_t *out, const int16_t *centre, const int16_t *const *up,
                const int16_t *const *down, const int16_t *, int values) {
    // Each value depends only on position p of the centre, up and down rows, so values of 0 writes
    // nothing and the order of positions does not matter.
    for (int p = 0; p < values; ++p)
        out[p] = lowpass_value<Half>(centre, up, down, p);
}

// Half is the number of taps on each side: taps = 2*Half + 1, so Half 1 gives 3 taps and Half 7
// gives 15.
template <int Half>
int lowpass_scalar(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride,
                   int width) {
    // lowpass_rows walks the rows and calls filter_row once per band row, passing that row's tap
    // rows.
    lowpass_rows<Half>(dst, src, rows, top, bottom, stride, width, filter_row<Half>);
    // Always 0: nothing on this path reports a failure.
    return 0;
}

}  // namespace

// Each named kernel fixes Half. For example, lowpass9 gives 9 = 2*4 + 1, so it uses Half 4.
int lowpass3(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_scalar<1>(dst, src, rows, top, bottom, stride, width);
}
int lowpass5(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_scalar<2>(dst, src, rows, top, bottom, stride, width);
}
int lowpass7(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_scalar<3>(dst, src, rows, top, bottom, stride, width);
}
int lowpass9(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_scalar<4>(dst, src, rows, top, bottom, stride, width);
}
int lowpass11(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_scalar<5>(dst, src, rows, top, bottom, stride, width);
}
int lowpass13(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_scalar<6>(dst, src, rows, top, bottom, stride, width);
}
int lowpass15(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_scalar<7>(dst, src, rows, top, bottom, stride, width);
}
