/*
 * Each _simd slot forwards its arguments unchanged to the scalar kernel with the same tap count,
 * so its output and its return value are that scalar kernel's.
 */
#include "lowpass.h"

// Placeholder SIMD half: the scalar kernels, identical output for nominal pictures.
int lowpass3_simd(PIXEL_YC *d, const PIXEL_YC *s, int r, int t, int b, int st, int w) { return lowpass3(d, s, r, t, b, st, w); }
// The seven arguments pass through in the same order, so stride and width keep their places;
// lowpass5_simd ends in lowpass5, and so on up to 15 taps.
int lowpass5_simd(PIXEL_YC *d, const PIXEL_YC *s, int r, int t, int b, int st, int w) { return lowpass5(d, s, r, t, b, st, w); }
int lowpass7_simd(PIXEL_YC *d, const PIXEL_YC *s, int r, int t, int b, int st, int w) { return lowpass7(d, s, r, t, b, st, w); }
int lowpass9_simd(PIXEL_YC *d, const PIXEL_YC *s, int r, int t, int b, int st, int w) { return lowpass9(d, s, r, t, b, st, w); }
int lowpass11_simd(PIXEL_YC *d, const PIXEL_YC *s, int r, int t, int b, int st, int w) { return lowpass11(d, s, r, t, b, st, w); }
int lowpass13_simd(PIXEL_YC *d, const PIXEL_YC *s, int r, int t, int b, int st, int w) { return lowpass13(d, s, r, t, b, st, w); }
int lowpass15_simd(PIXEL_YC *d, const PIXEL_YC *s, int r, int t, int b, int st, int w) { return lowpass15(d, s, r, t, b, st, w); }
