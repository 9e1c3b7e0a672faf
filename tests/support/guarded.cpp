#include "guarded.h"

#include <cstdlib>

#include "simulator/picture_hash.h"

namespace testsupport {

uint64_t hash_bytes(const void *data, size_t bytes) {
    // Started from another basis than the picture hashes' (the recorded outputs were made
    // with this one), but the same function.
    hostsim::Hash hash{1469598103934665603ull};
    hash.bytes(data, bytes);
    return hash.value;
}

uint64_t test_seed(uint64_t fallback) {
    const char *text = std::getenv("VANTREL_TEST_SEED");
    return text ? std::strtoull(text, nullptr, 10) : fallback;
}

unsigned x87_tag_word() {
    // fnstenv stores a 28-byte environment; the tag word is its third 32-bit field.
    uint32_t env[7] = {};
    __asm__ __volatile__("fnstenv %0\n\tfldenv %0" : "+m"(env));
    return env[2] & 0xFFFF;
}

}  // namespace testsupport
