// Shared by the fuzz entries that write what they read and read it back: a
// written text already read back once needs no second reading, since the
// fixed point is a property of that text alone. Most mutated inputs write the
// defaults or a near copy, and the second reading is the costly half of a run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_live.h"

namespace fuzzseen {

// A 64-bit FNV-1a digest of a written text and its length, taken eight
// bytes at a time (the bytes that are left one by one).
inline uint64_t Digest(const std::string& text) {
    uint64_t hash = 1469598103934665603ull ^ text.size();
    const size_t words = text.size() / 8;
    for (size_t i = 0; i < words; i++) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i * 8, sizeof(word));
        hash = (hash ^ word) * 1099511628211ull;
    }
    for (size_t i = words * 8; i < text.size(); i++) {
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    }
    // A word's high bytes reach only the high bits: mixed down to the low
    // ones, which choose the slot below.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
}

// Whether a written text was read back already; else it is remembered. The
// digests live in a fixed table indexed by the digest (a newer text takes
// the slot of an older one), so that remembering one allocates nothing (an
// input that allocates more than it frees costs a whole leak scan) and costs
// one look, not a search.
// When the live-count check runs an input again, the answer is the one the
// input's first run had, so that both runs take the same path.
inline bool SeenBefore(const std::string& text) {
    static std::array<uint64_t, 8192> seen{};
    static bool firstAnswer = false;
    if (fuzzlive::RunIndex() != 0) {
        return firstAnswer;
    }
    const uint64_t digest = Digest(text) | 1;  // never 0, the empty slot
    uint64_t& slot = seen[(digest >> 1) % seen.size()];
    firstAnswer = slot == digest;
    slot = digest;
    return firstAnswer;
}

}  // namespace fuzzseen
