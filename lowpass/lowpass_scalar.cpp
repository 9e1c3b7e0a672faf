// Scalar low-pass kernels: the readable reference.
//   S = a0*X + sum_j aj*(Uj + Dj) + 16384, out = S >> 15 (arithmetic), stored as the low 16 bits.
// 3 taps use the equal reduced form (U1 + D1 + 2X + 2) >> 2.
#include "lowpass.h"
#include "lowpass_band.h"

#include <cstddef>

namespace {

template <int Half>
inline int16_t filter_value(const int16_t *centre, const int16_t *const *up,
                            const int16_t *const *down, const int16_t *a, int p) {
    int32_t x = centre[p];
    if (Half == 1)
        return (int16_t)((up[0][p] + down[0][p] + 2 * x + 2) >> 2);
    int32_t s = a[0] * x + 16384;
    for (int j = 1; j <= Half; ++j)
        s += a[j] * (int32_t)(up[j - 1][p] + down[j - 1][p]);
    return (int16_t)(uint16_t)(uint32_t)(s >> 15);
}

template <int Half>
int lowpass_body(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride,
                 int width) {
    if (rows <= 0)
        return 0;
    const int16_t *a = lowpass_coefficients[Half - 1];
    LowpassBand band = lowpass_band(rows, top, bottom);
    const int values = 3 * (width > 0 ? width : 0);
    const int16_t *up[7];
    const int16_t *down[7];
    for (int i = 0; i < rows; ++i) {
        if (lowpass_is_margin(band, i)) {
            lowpass_copy_row(dst, src, i, stride);
            continue;
        }
        const int16_t *centre = (const int16_t *)(src + (size_t)i * (size_t)stride);
        int16_t *out = (int16_t *)(dst + (size_t)i * (size_t)stride);
        if (Half >= 3 && i - Half >= band.begin && i + Half <= band.end - 1) {
            // Interior row: every tap lies inside the band at its fixed offset.
            const ptrdiff_t row_values = 3 * (ptrdiff_t)stride;
            for (int j = 1; j <= Half; ++j) {
                up[j - 1] = centre - j * row_values;
                down[j - 1] = centre + j * row_values;
            }
        } else {
            lowpass_tap_rows(src, band, i, stride, Half, up, down);
        }
        for (int p = 0; p < values; ++p)
            out[p] = filter_value<Half>(centre, up, down, a, p);
    }
    return 0;
}

}  // namespace

int lowpass3(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_body<1>(dst, src, rows, top, bottom, stride, width);
}
int lowpass5(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_body<2>(dst, src, rows, top, bottom, stride, width);
}
int lowpass7(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_body<3>(dst, src, rows, top, bottom, stride, width);
}
int lowpass9(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_body<4>(dst, src, rows, top, bottom, stride, width);
}
int lowpass11(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_body<5>(dst, src, rows, top, bottom, stride, width);
}
int lowpass13(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_body<6>(dst, src, rows, top, bottom, stride, width);
}
int lowpass15(PIXEL_YC *dst, const PIXEL_YC *src, int rows, int top, int bottom, int stride, int width) {
    return lowpass_body<7>(dst, src, rows, top, bottom, stride, width);
}
