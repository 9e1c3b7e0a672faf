// Each SIMD blend kernel, at every register width the processor has, against the scalar kernel
// of the same kind and against the MMX variant, on random pictures in buffers that touch an
// inaccessible page, so that a read or write past either end faults. With weights 0..4096 a
// SIMD kernel equals the scalar kernel bit for bit; with any weights (the saturation points) every
// width equals the MMX variant. Every other element of dst (padding columns, spare rows)
// keeps its value, src and the maps come out unchanged, and the MMX state is left empty.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "blend/blend.h"
#include "base/simd_level.h"
#include "tests/support/guarded.h"
#include "tests/support/kernel_check.h"

namespace {

using testsupport::GuardAt;
using testsupport::GuardedBuffer;
using testsupport::hash_bytes;
using testsupport::Rng;

const char *level_name(int level) { return simd_level_name(level); }

using testsupport::BlendKind;
using testsupport::BlendVariant;
using testsupport::LevelKernels;
using testsupport::Range;
using testsupport::range_name;

std::vector<int> levels() { return testsupport::available_levels(); }

// nominal: y 0..4096, cb/cr -2048..2048; full: any 16-bit value; extreme: only the corners
// of the 16-bit range and the weight endpoints. Weights stay within 0..4096 in these three.
// wild: any 16-bit values and any 16-bit weights, many of them where n = 4096 -us m
// saturates (above 4096 or negative) or the pack saturates.

int16_t random_value(Rng &rng, Range range, bool luma) {
    static const int16_t corners[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
    switch (range) {
    case Range::NOMINAL: return (int16_t)(luma ? rng.range(0, 4096) : rng.range(-2048, 2048));
    case Range::EXTREME: return corners[rng.next() % 7];
    case Range::WILD:
        if (rng.next() % 4 == 0)
            return corners[rng.next() % 7];
        return (int16_t)rng.range(-32768, 32767);
    default: return (int16_t)rng.range(-32768, 32767);
    }
}
int16_t random_weight(Rng &rng, Range range) {
    static const int16_t ends[] = {0, 1, 2048, 4095, 4096};
    static const int16_t wild[] = {-32768, -32767, -4097, -4096, -1, 4097, 4098, 8192, 16384, 32767};
    switch (range) {
    case Range::EXTREME: return ends[rng.next() % 5];
    case Range::WILD: {
        const uint32_t pick = rng.next() % 3;
        return pick == 0 ? wild[rng.next() % 10] : pick == 1 ? (int16_t)rng.range(-32768, 32767) : (int16_t)rng.range(0, 4096);
    }
    default: return (int16_t)rng.range(0, 4096);
    }
}

int group_end(int width) { return (width + 3) / 4 * 4; }

// Before a SIMD kernel the MMX state is made busy, so that a kernel that leaves it as it found
// it is caught; before a scalar kernel it is emptied, since those do not touch it. No clobber
// is named: nothing here keeps values in MMX registers, and the 32-bit baseline build does
// not know them.
void prepare_mmx_state(BlendVariant v) {
    if (v.simd)
        __asm__ __volatile__("pxor %%mm0, %%mm0" ::: "memory");
    else
        __asm__ __volatile__("emms");
}

// The documented value of one component, apart from the kernels' code: the SIMD arithmetic
// in groups of four that lie within the width, the scalar arithmetic for the last 1..3
// pixels of a row. SIMD: n = 4096 minus m read as unsigned, saturating at 0; U*n + F*m
// (cannot leave 32 bits, as n <= 4096), >> 12, saturated to 16 bits. Scalar: n = 4096 - m,
// the sum wrapped to 32 bits, >> 12, the low 16 bits kept.
int16_t model_value(int f, int u, int m, bool grouped) {
    if (grouped) {
        const int n = (uint16_t)m < 4096 ? 4096 - (uint16_t)m : 0;
        const int64_t s = ((int64_t)u * n + (int64_t)f * m) >> 12;
        return (int16_t)(s < -32768 ? -32768 : s > 32767 ? 32767 : s);
    }
    const uint32_t s = (uint32_t)((int64_t)f * m + (int64_t)u * (4096 - m));
    return (int16_t)((int32_t)s >> 12);
}

int kind_weight(BlendKind kind, int a, int b) {
    switch (kind) {
    case BlendKind::MIN: return a < b ? a : b;
    case BlendKind::MAX: return a > b ? a : b;
    default: return a;
    }
}

// The four planes of one call, each in its own guarded buffer of `count` elements; the call
// starts `first` elements in. dst, src and the maps are filled everywhere (padding and
// spare rows too), so that any stray write shows.
struct Planes {
    size_t count, first;
    GuardedBuffer dst, src, map_a, map_b;

    Planes(size_t count_, size_t first_, GuardAt at, Range range, uint64_t seed)
        : count(count_), first(first_), dst(count * sizeof(PIXEL_YC), at), src(count * sizeof(PIXEL_YC), at),
          map_a(count * sizeof(int16_t), at), map_b(count * sizeof(int16_t), at) {
        Rng rng(seed);
        for (size_t i = 0; i < count; ++i) {
            dst.as<PIXEL_YC>()[i] = {random_value(rng, range, true), random_value(rng, range, false),
                                     random_value(rng, range, false)};
            src.as<PIXEL_YC>()[i] = {random_value(rng, range, true), random_value(rng, range, false),
                                     random_value(rng, range, false)};
            map_a.as<int16_t>()[i] = random_weight(rng, range);
            map_b.as<int16_t>()[i] = random_weight(rng, range);
        }
    }
    uint64_t input_hash() const {
        return hash_bytes(src.data(), src.size()) ^ 3 * hash_bytes(map_a.data(), map_a.size()) ^
               7 * hash_bytes(map_b.data(), map_b.size());
    }
    // Runs `v` of `kernels` from `row_offset` elements past the call's start; single-map
    // kernels get null.
    void run(const LevelKernels &kernels, BlendVariant v, PIXEL_YC *out, size_t row_offset, int rows, int stride,
             int width) const {
        const size_t o = first + row_offset;
        v.in(kernels)(out + o, src.as<PIXEL_YC>() + o, map_a.as<int16_t>() + o,
                      v.two_maps() ? map_b.as<int16_t>() + o : nullptr, rows, stride, width);
    }
    std::vector<PIXEL_YC> dst_copy() const { return {dst.as<PIXEL_YC>(), dst.as<PIXEL_YC>() + count}; }
    void restore_dst(const std::vector<PIXEL_YC> &from) { memcpy(dst.data(), from.data(), dst.size()); }
    // The model's picture of `v` run on dst as it is now.
    std::vector<PIXEL_YC> model(BlendVariant v, int rows, int stride, int width) const {
        std::vector<PIXEL_YC> out = dst_copy();
        for (int r = 0; r < rows; ++r)
            for (int j = 0; j < width; ++j) {
                const size_t i = first + (size_t)r * stride + j;
                const int m = kind_weight(v.kind, map_a.as<int16_t>()[i], map_b.as<int16_t>()[i]);
                const PIXEL_YC f = out[i], u = src.as<PIXEL_YC>()[i];
                const bool grouped = j < (width & ~3);
                out[i] = {model_value(f.y, u.y, m, grouped), model_value(f.cb, u.cb, m, grouped),
                          model_value(f.cr, u.cr, m, grouped)};
            }
        return out;
    }
};

// First element where dst differs from `want`, as "x=.. y=.. expected (..) got (..)"; "" if none.
std::string first_mismatch(const PIXEL_YC *got, const std::vector<PIXEL_YC> &want, int stride) {
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i].y != want[i].y || got[i].cb != want[i].cb || got[i].cr != want[i].cr) {
            std::ostringstream s;
            s << "x=" << i % stride << " y=" << i / stride << " (buffer row) expected (" << want[i].y << ","
              << want[i].cb << "," << want[i].cr << ") got (" << got[i].y << "," << got[i].cb << "," << got[i].cr << ")";
            return s.str();
        }
    return "";
}

struct Geometry {
    int width, rows, stride;
};

// Widths 1..17, 31..33 (the 16- and 8-pixel steps with every tail), 719..721, 1919..1921;
// heights 1..6 and a few more (fewer for wide rows); stride == width, width + odd padding,
// and G = 4*ceil(width/4), where a last group of four would still fit in the row.
std::vector<Geometry> geometries() {
    std::vector<int> widths;
    for (int w = 1; w <= 17; ++w)
        widths.push_back(w);
    for (int w : {23, 24, 25, 31, 32, 33, 47, 719, 720, 721, 1919, 1920, 1921})
        widths.push_back(w);
    std::vector<Geometry> out;
    for (int w : widths) {
        std::vector<int> heights = {1, 2, 3};
        if (w < 100)
            heights = {1, 2, 3, 4, 5, 6, 9, 17};
        std::vector<int> strides = {w, w + 1, w + 3, w + 5};
        if (group_end(w) != w + 1 && group_end(w) != w + 3 && group_end(w) != w)
            strides.push_back(group_end(w));
        for (int h : heights)
            for (int s : strides)
                out.push_back({w, h, s});
    }
    return out;
}

struct SweepParam {
    BlendVariant kernel;
    Range range;
    GuardAt guard;
};

void PrintTo(const SweepParam &p, std::ostream *os) {
    *os << p.kernel.name() << " range=" << range_name(p.range)
        << " guard=" << (p.guard == GuardAt::END ? "end" : "start");
}

class BlendSimdSweep : public testing::TestWithParam<SweepParam> {};

// For every geometry the reference is computed once: the scalar kernel for weights 0..4096,
// the MMX variant (itself checked against the model) for wild weights. Then each register
// width runs on the same buffers, dst restored in between. GuardAt::END: a spare row before
// the call's rows, and the buffer ending at the last row's last pixel. GuardAt::START: the
// buffer starting at the first pixel, a spare row after the call's rows.
TEST_P(BlendSimdSweep, EqualsReferenceAtEveryWidthAndStaysInItsRows) {
    const SweepParam p = GetParam();
    const uint64_t seed = testsupport::test_seed();
    const LevelKernels mmx(SIMD_LEVEL_MMX);
    std::vector<LevelKernels> at_level;
    for (int level : levels())
        at_level.emplace_back(level);
    std::string widths;
    for (int level : levels())
        widths += std::string(widths.empty() ? "" : ",") + level_name(level);
    RecordProperty("widths", widths);  // a processor without AVX2 shows what it left out
    for (const Geometry &g : geometries()) {
        const bool lead = p.guard == GuardAt::END;
        const size_t stride = (size_t)g.stride;
        const size_t count = lead ? (size_t)g.rows * stride + g.width : (size_t)(g.rows + 1) * stride;
        const uint64_t case_seed = seed ^ ((uint64_t)g.width << 40 | (uint64_t)g.rows << 20 | stride);
        Planes planes(count, lead ? stride : 0, p.guard, p.range, case_seed);
        const uint64_t inputs = planes.input_hash();
        const std::vector<PIXEL_YC> before = planes.dst_copy();
        auto describe = [&](const std::string &what) {
            std::ostringstream s;
            s << p.kernel.name() << "/" << what << " w=" << g.width << " h=" << g.rows << " stride=" << g.stride
              << " range=" << range_name(p.range) << " guard=" << (lead ? "end" : "start") << " seed=" << seed;
            return s.str();
        };

        std::vector<PIXEL_YC> want = before;
        if (p.range == Range::WILD) {
            planes.run(mmx, p.kernel, want.data(), 0, g.rows, g.stride, g.width);
            const std::vector<PIXEL_YC> model = planes.model(p.kernel, g.rows, g.stride, g.width);
            const std::string fault = first_mismatch(want.data(), model, g.stride);
            if (!fault.empty()) {
                ADD_FAILURE() << describe("mmx variant") << " against the model: " << fault;
                return;
            }
        } else {
            planes.run(mmx, p.kernel.scalar(), want.data(), 0, g.rows, g.stride, g.width);
        }

        for (const LevelKernels &kernels : at_level) {
            const int level = kernels.level;
            planes.restore_dst(before);
            prepare_mmx_state(p.kernel);
            planes.run(kernels, p.kernel, planes.dst.as<PIXEL_YC>(), 0, g.rows, g.stride, g.width);
            const unsigned tag = testsupport::x87_tag_word();

            std::string fault = first_mismatch(planes.dst.as<PIXEL_YC>(), want, g.stride);
            if (fault.empty() && planes.input_hash() != inputs)
                fault = "src or a map changed";
            if (fault.empty() && tag != 0xFFFF)
                fault = "MMX state not emptied, x87 tag word " + std::to_string(tag) + " (empty: 65535)";
            if (!fault.empty()) {
                ADD_FAILURE() << describe(level_name(level)) << ": " << fault;
                return;
            }
        }
    }
}

std::vector<SweepParam> sweep_params() {
    std::vector<SweepParam> out;
    for (const BlendVariant &v : testsupport::blend_variants())
        if (v.simd)
            for (Range range : {Range::NOMINAL, Range::FULL, Range::EXTREME, Range::WILD})
                for (GuardAt guard : {GuardAt::END, GuardAt::START})
                    out.push_back({v, range, guard});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Slots, BlendSimdSweep, testing::ValuesIn(sweep_params()),
                         [](const testing::TestParamInfo<SweepParam> &info) {
                             return std::string(info.param.kernel.name()) + "_" + range_name(info.param.range) +
                                    (info.param.guard == GuardAt::END ? "_guard_end" : "_guard_start");
                         });

class BlendAlternateRows : public testing::TestWithParam<BlendVariant> {};

// Two calls that share a picture, one after the other: rows 0, 2, 4, ... with ceil(h/2) rows
// and stride 2*max_w, then rows 1, 3, 5, ... with floor(h/2) rows and every pointer one row
// further; and the two-thread frame's split, the top ceil(h/2) rows, then the rest. The first
// call leaves the other rows exactly as they were; together the calls equal the
// whole-picture scalar call. The picture ends at the guard page. max_w == width leaves no
// padding, so a step past the width would reach the other call's next row. The SIMD kernels
// run at every register width on the same buffers.
TEST_P(BlendAlternateRows, EqualWholePictureAndKeepTheOtherRows) {
    const BlendVariant v = GetParam();
    const uint64_t seed = testsupport::test_seed();
    // The plain kernels are the same at every level.
    std::vector<LevelKernels> at_level;
    for (int level : v.simd ? levels() : std::vector<int>{simd_level_detect()})
        at_level.emplace_back(level);
    std::vector<int> widths;
    for (int w = 1; w <= 17; ++w)
        widths.push_back(w);
    for (int w : {31, 32, 33, 719, 720, 721})
        widths.push_back(w);
    for (Range range : {Range::NOMINAL, Range::FULL})
        for (int w : widths) {
            const int g = group_end(w);
            std::vector<int> max_ws = {g, g + 1, g + 3};
            if (g != w)
                max_ws.push_back(w);
            const std::vector<int> heights = w < 100 ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 17} : std::vector<int>{1, 2, 5};
            for (int max_w : max_ws)
                for (int h : heights) {
                    const size_t count = (size_t)(h - 1) * max_w + w;
                    Planes planes(count, 0, GuardAt::END, range, seed ^ ((uint64_t)w << 32 | (uint64_t)max_w << 16 | h));
                    const uint64_t inputs = planes.input_hash();
                    const std::vector<PIXEL_YC> before = planes.dst_copy();
                    std::vector<PIXEL_YC> whole = before;
                    planes.run(at_level.front(), v.scalar(), whole.data(), 0, h, max_w, w);

                    const int top_rows = (h + 1) / 2;
                    std::vector<PIXEL_YC> after_even = whole, after_top = whole;
                    for (size_t i = 0; i < count; ++i) {
                        if ((i / max_w) % 2)
                            after_even[i] = before[i];
                        if ((int)(i / max_w) >= top_rows)
                            after_top[i] = before[i];
                    }

                    PIXEL_YC *dst = planes.dst.as<PIXEL_YC>();
                    auto check = [&](const std::string &call, const std::vector<PIXEL_YC> &want) -> std::string {
                        if (testsupport::x87_tag_word() != 0xFFFF)
                            return "MMX state not emptied by the " + call;
                        const std::string mismatch = first_mismatch(dst, want, max_w);
                        return mismatch.empty() ? "" : "after the " + call + ": " + mismatch;
                    };
                    for (const LevelKernels &kernels : at_level) {
                        const int level = kernels.level;
                        planes.restore_dst(before);
                        prepare_mmx_state(v);
                        planes.run(kernels, v, dst, 0, (h + 1) / 2, 2 * max_w, w);
                        std::string fault = check("even-row call", after_even);
                        if (fault.empty()) {
                            prepare_mmx_state(v);
                            planes.run(kernels, v, dst, max_w, h / 2, 2 * max_w, w);
                            fault = check("odd-row call", whole);
                        }
                        if (fault.empty()) {
                            planes.restore_dst(before);
                            prepare_mmx_state(v);
                            planes.run(kernels, v, dst, 0, top_rows, max_w, w);
                            fault = check("top-block call", after_top);
                        }
                        if (fault.empty()) {
                            prepare_mmx_state(v);
                            planes.run(kernels, v, dst, (size_t)top_rows * max_w, h - top_rows, max_w, w);
                            fault = check("bottom-block call", whole);
                        }
                        if (fault.empty() && planes.input_hash() != inputs)
                            fault = "src or a map changed";
                        if (!fault.empty()) {
                            ADD_FAILURE() << v.name() << "/" << level_name(level) << " w=" << w << " h=" << h
                                          << " max_w=" << max_w << " range=" << range_name(range) << " seed=" << seed
                                          << ": " << fault;
                            return;
                        }
                    }
                }
        }
}

INSTANTIATE_TEST_SUITE_P(Slots, BlendAlternateRows, testing::ValuesIn(testsupport::blend_variants()),
                         [](const testing::TestParamInfo<BlendVariant> &info) {
                             return std::string(info.param.name());
                         });

}  // namespace
