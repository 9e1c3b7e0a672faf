#include "cli/preview/png_encoder.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// The file is byte for byte what stb_image_write's PNG writer (compression level 8, its
// default) makes of the same pixels: the same filter per row, the same matches, the same
// fixed Huffman codes, one IDAT chunk. Its encoder grows every hash chain and its output one
// realloc at a time and compares matches byte by byte, and cannot be stopped; here the chains
// are fixed arrays, matches are compared a word at a time, the output has its bound
// allocated once, and a stop request is looked at every few rows and every 256 KiB.
namespace cli {
namespace {

// Per-row filter choice: the least sum of |byte as signed| over filters 0 (none) to 4
// (Paeth), the first on ties; the first row reads a row of zeros above it.
uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return (uint8_t)a;
    return (uint8_t)(pb <= pc ? b : c);
}

// Filter `type` of row `z` (above: `up`, null for the first row) into `out`, `n` bytes of
// pixels 3 bytes wide. The first row's Up is None and its Average and Paeth see only the left
// neighbour, as the encoder this matches does.
void filter_row(int type, const uint8_t *z, const uint8_t *up, int n, uint8_t *out) {
    const int bpp = 3;
    if (type == 0 || (type == 2 && !up)) {
        std::memcpy(out, z, (size_t)n);
        return;
    }
    for (int i = 0; i < bpp && i < n; ++i) {
        switch (type) {
        case 1: out[i] = z[i]; break;
        case 2: out[i] = (uint8_t)(z[i] - up[i]); break;
        case 3: out[i] = (uint8_t)(z[i] - (up ? up[i] >> 1 : 0)); break;
        case 4: out[i] = (uint8_t)(z[i] - (up ? up[i] : 0)); break;
        }
    }
    switch (type) {
    case 1:
        for (int i = bpp; i < n; ++i)
            out[i] = (uint8_t)(z[i] - z[i - bpp]);
        break;
    case 2:
        for (int i = bpp; i < n; ++i)
            out[i] = (uint8_t)(z[i] - up[i]);
        break;
    case 3:
        if (up)
            for (int i = bpp; i < n; ++i)
                out[i] = (uint8_t)(z[i] - ((z[i - bpp] + up[i]) >> 1));
        else
            for (int i = bpp; i < n; ++i)
                out[i] = (uint8_t)(z[i] - (z[i - bpp] >> 1));
        break;
    case 4:
        if (up)
            for (int i = bpp; i < n; ++i)
                out[i] = (uint8_t)(z[i] - paeth(z[i - bpp], up[i], up[i - bpp]));
        else
            for (int i = bpp; i < n; ++i)
                out[i] = (uint8_t)(z[i] - z[i - bpp]);  // Paeth of (left, 0, 0) is left
        break;
    }
}

int cost(uint8_t residual) { return std::abs((int)(int8_t)residual); }

// The filter of least cost for row `z`, in one pass over its bytes rather than one per filter.
int best_filter(const uint8_t *z, const uint8_t *up, int n) {
    const int bpp = 3;
    long long sums[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const int x = z[i], a = i >= bpp ? z[i - bpp] : 0, b = up ? up[i] : 0,
                  c = up && i >= bpp ? up[i - bpp] : 0;
        sums[0] += cost((uint8_t)x);
        sums[1] += cost((uint8_t)(x - a));
        sums[2] += cost((uint8_t)(x - b));  // the first row's Up is None: b is 0 there
        sums[3] += cost((uint8_t)(x - ((a + b) >> 1)));
        sums[4] += cost((uint8_t)(x - paeth(a, b, c)));
    }
    int best = 0;
    for (int type = 1; type < 5; ++type)
        if (sums[type] < sums[best])
            best = type;
    return best;
}

// LSB-first bits into a buffer whose bound the caller allocated.
struct Bits {
    uint8_t *out;
    size_t size = 0;
    uint64_t buffer = 0;
    int count = 0;

    void add(uint32_t code, int bits) {
        buffer |= (uint64_t)code << count;
        count += bits;
        while (count >= 8) {
            out[size++] = (uint8_t)buffer;
            buffer >>= 8;
            count -= 8;
        }
    }
    void pad() {
        if (count)
            add(0, 8 - count);
    }
};

uint32_t reversed(uint32_t code, int bits) {
    uint32_t r = 0;
    while (bits--) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// The fixed Huffman code of literal/length symbol `n` (RFC 1951, 3.2.6).
void fixed_code(Bits &bits, int n) {
    if (n <= 143)
        bits.add(reversed(0x30 + n, 8), 8);
    else if (n <= 255)
        bits.add(reversed(0x190 + n - 144, 9), 9);
    else if (n <= 279)
        bits.add(reversed(n - 256, 7), 7);
    else
        bits.add(reversed(0xc0 + n - 280, 8), 8);
}

uint32_t hash3(const uint8_t *d) {
    uint32_t h = d[0] + (d[1] << 8) + (d[2] << 16);
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 4;
    h += h >> 17;
    h ^= h << 25;
    h += h >> 6;
    return h;
}

// Equal bytes at a and b, up to min(limit, 258).
int match_length(const uint8_t *a, const uint8_t *b, int limit) {
    const int most = limit < 258 ? limit : 258;
    int i = 0;
    while (i + 8 <= most) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return i + (__builtin_ctzll(x ^ y) >> 3);
        i += 8;
    }
    while (i < most && a[i] == b[i])
        ++i;
    return i;
}

constexpr int HASHES = 16384;
constexpr int QUALITY = 8;         // the chains hold 2 * QUALITY places, then drop the older half
constexpr int CHAIN = 2 * QUALITY;
constexpr int CHECK_EVERY = 1 << 18;  // bytes of input between looks at the stop request

struct Chains {
    std::vector<int32_t> places = std::vector<int32_t>((size_t)HASHES * CHAIN);
    std::vector<uint8_t> count = std::vector<uint8_t>(HASHES, 0);
};

size_t stored_bytes(size_t len) { return len + 2 + (len + 32766) / 32767 * 5; }

// The zlib stream of `data` into `out` (room for zlib_bound(len) bytes); its length, or 0
// when stopped.
size_t deflate(const uint8_t *data, int len, uint8_t *out, const std::function<bool()> &stopped) {
    static const unsigned short lengthc[] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,
                                             15, 17, 19, 23, 27, 31, 35, 43,  51,  59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258, 259};
    static const unsigned char lengtheb[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const unsigned short distc[] = {1,    2,    3,    4,    5,    7,     9,     13,
                                           17,   25,   33,   49,   65,   97,    129,   193,
                                           257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                           4097, 6145, 8193, 12289, 16385, 24577, 32768};
    static const unsigned char disteb[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    Chains chains;
    Bits bits{out};
    out[bits.size++] = 0x78;  // 32K window
    out[bits.size++] = 0x5e;  // FLEVEL 1
    bits.add(1, 1);           // the final block
    bits.add(1, 2);           // fixed Huffman codes
    int i = 0, next_check = CHECK_EVERY;
    while (i < len - 3) {
        if (i >= next_check) {
            if (stopped && stopped())
                return 0;
            next_check = i + CHECK_EVERY;
        }
        // Oldest to newest; a later equal match wins, as in the encoder matched.
        uint32_t h = hash3(data + i) & (HASHES - 1);
        int32_t *list = &chains.places[(size_t)h * CHAIN];
        int best = 3, best_at = -1;
        // A match as long as the best so far has the best's last byte: most places fail that
        // one comparison.
        for (int j = 0, n = chains.count[h]; j < n; ++j)
            if (list[j] > i - 32768 && data[list[j] + best - 1] == data[i + best - 1]) {
                const int d = match_length(data + list[j], data + i, len - i);
                if (d >= best) {
                    best = d;
                    best_at = list[j];
                }
            }
        if (chains.count[h] == CHAIN) {
            std::memmove(list, list + QUALITY, sizeof(int32_t) * QUALITY);
            chains.count[h] = QUALITY;
        }
        list[chains.count[h]++] = i;
        if (best_at >= 0) {
            // Lazy matching: a longer match at the next byte makes this one a literal.
            h = hash3(data + i + 1) & (HASHES - 1);
            list = &chains.places[(size_t)h * CHAIN];
            const int most = len - i - 1 < 258 ? len - i - 1 : 258;
            for (int j = 0, n = best < most ? chains.count[h] : 0; j < n; ++j)
                if (list[j] > i - 32767 && data[list[j] + best] == data[i + 1 + best] &&
                    match_length(data + list[j], data + i + 1, len - i - 1) > best) {
                    best_at = -1;
                    break;
                }
        }
        if (best_at >= 0) {
            const int d = i - best_at;
            int j = 0;
            while (best > lengthc[j + 1] - 1)
                ++j;
            fixed_code(bits, j + 257);
            if (lengtheb[j])
                bits.add((uint32_t)(best - lengthc[j]), lengtheb[j]);
            j = 0;
            while (d > distc[j + 1] - 1)
                ++j;
            bits.add(reversed((uint32_t)j, 5), 5);
            if (disteb[j])
                bits.add((uint32_t)(d - distc[j]), disteb[j]);
            i += best;
        } else {
            fixed_code(bits, data[i]);
            ++i;
        }
        // Stored blocks are smaller from here on: the encoder matched falls back to them.
        if (bits.size > stored_bytes((size_t)len))
            break;
    }
    if (bits.size <= stored_bytes((size_t)len)) {
        for (; i < len; ++i)
            fixed_code(bits, data[i]);
        fixed_code(bits, 256);  // end of block
        bits.pad();
    }
    if (bits.size > stored_bytes((size_t)len)) {
        bits.size = 2;
        for (int j = 0; j < len;) {
            const int block = len - j > 32767 ? 32767 : len - j;
            out[bits.size++] = len - j == block;
            out[bits.size++] = (uint8_t)block;
            out[bits.size++] = (uint8_t)(block >> 8);
            out[bits.size++] = (uint8_t)~block;
            out[bits.size++] = (uint8_t)(~block >> 8);
            std::memcpy(out + bits.size, data + j, (size_t)block);
            bits.size += (size_t)block;
            j += block;
        }
    }
    uint32_t s1 = 1, s2 = 0;
    for (int j = 0, block = len % 5552; j < len; j += block, block = 5552) {
        for (int k = 0; k < block; ++k) {
            s1 += data[j + k];
            s2 += s1;
        }
        s1 %= 65521;
        s2 %= 65521;
    }
    const uint8_t adler[4] = {(uint8_t)(s2 >> 8), (uint8_t)s2, (uint8_t)(s1 >> 8), (uint8_t)s1};
    std::memcpy(out + bits.size, adler, 4);
    return bits.size + 4;
}

uint32_t crc_table_entry(uint32_t n) {
    for (int k = 0; k < 8; ++k)
        n = n & 1 ? 0xEDB88320u ^ (n >> 1) : n >> 1;
    return n;
}

struct Crc {
    uint32_t table[256];
    Crc() {
        for (uint32_t n = 0; n < 256; ++n)
            table[n] = crc_table_entry(n);
    }
    uint32_t add(uint32_t crc, const uint8_t *data, size_t bytes) const {
        for (size_t i = 0; i < bytes; ++i)
            crc = (crc >> 8) ^ table[(data[i] ^ crc) & 0xff];
        return crc;
    }
};

void put32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

}  // namespace

size_t png_encoder_bytes(int width, int height) {
    const size_t filtered = ((size_t)width * 3 + 1) * (size_t)height;
    // The filtered rows, the compressed stream's bound and the hash chains.
    return filtered + (filtered + filtered / 8 + 64) + (size_t)HASHES * (CHAIN * 4 + 1) + 4096;
}

bool encode_rgb_png(const uint8_t *rgb, int width, int height, size_t stride, std::string &error,
                    const std::function<void(const uint8_t *, size_t)> &sink,
                    const std::function<bool()> &stopped) {
    // Bytes are counted in int, as the encoder matched counts them; the output of
    // incompressible rows is somewhat larger than they are, so keep well clear of the limit.
    if (width <= 0 || height <= 0 || stride > (size_t)INT_MAX ||
        ((size_t)width * 3 + 1) * (size_t)height > (size_t)INT_MAX / 2) {
        error = "the picture is too large for a PNG file";
        return false;
    }
    const int n = width * 3;
    const size_t row_bytes = (size_t)n + 1, filtered_bytes = row_bytes * (size_t)height;
    std::unique_ptr<uint8_t[]> filtered, zlib;
    try {
        filtered.reset(new uint8_t[filtered_bytes]);
        zlib.reset(new uint8_t[filtered_bytes + filtered_bytes / 8 + 64]);
    } catch (const std::bad_alloc &) {
        error = "out of memory";
        return false;
    }
    for (int y = 0; y < height; ++y) {
        if ((y & 15) == 0 && stopped && stopped()) {
            error = "interrupted";
            return false;
        }
        const uint8_t *z = rgb + (size_t)y * stride, *up = y ? z - stride : nullptr;
        uint8_t *out = filtered.get() + (size_t)y * row_bytes;
        const int best = best_filter(z, up, n);
        filter_row(best, z, up, n, out + 1);
        out[0] = (uint8_t)best;
    }
    size_t zlen;
    try {
        zlen = deflate(filtered.get(), (int)filtered_bytes, zlib.get(), stopped);
    } catch (const std::bad_alloc &) {
        error = "out of memory";
        return false;
    }
    if (!zlen) {
        error = "interrupted";
        return false;
    }
    filtered.reset();

    static const Crc crc;
    static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    uint8_t header[8 + 25 + 8];
    std::memcpy(header, signature, 8);
    put32(header + 8, 13);
    std::memcpy(header + 12, "IHDR", 4);
    put32(header + 16, (uint32_t)width);
    put32(header + 20, (uint32_t)height);
    const uint8_t ihdr_rest[5] = {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, adaptive, no interlace
    std::memcpy(header + 24, ihdr_rest, 5);
    put32(header + 29, ~crc.add(~0u, header + 12, 17));
    put32(header + 33, (uint32_t)zlen);
    std::memcpy(header + 37, "IDAT", 4);
    sink(header, sizeof header);
    sink(zlib.get(), zlen);
    uint8_t tail[4 + 12];
    put32(tail, ~crc.add(crc.add(~0u, header + 37, 4), zlib.get(), zlen));
    put32(tail + 4, 0);
    std::memcpy(tail + 8, "IEND", 4);
    put32(tail + 12, ~crc.add(~0u, tail + 8, 4));
    sink(tail, sizeof tail);
    return true;
}

}  // namespace cli
