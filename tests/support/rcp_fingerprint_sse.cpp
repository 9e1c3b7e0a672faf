/*
 * Hashes the reciprocal estimate of (8t)^2 for t from 1 through 256 (t 1 gives 64) with 64-bit
 * FNV-1a over each result's four bytes, low byte first, and returns the hash as 16 hex digits.
 */
#include "rcp_fingerprint.h"

#include <xmmintrin.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace testsupport {

std::string rcp_fingerprint() {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int t = 1; t <= 256; ++t) {
        float q = (float)(8 * t);
        float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(q * q)));
        uint32_t bits;
        memcpy(&bits, &r, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            hash ^= (bits >> (8 * i)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    }
    char text[17];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)hash);
    return text;
}

}  // namespace testsupport
