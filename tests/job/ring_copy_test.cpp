// The copy into pipe storage on every instruction set Highway compiled and
// this processor has: every destination alignment within the widest
// vector, source offsets apart from it, lengths around the vector widths
// and the streaming rounds; the bytes before and after stay as they were.
#include "pipe/ring_copy.h"

#include <gtest/gtest.h>
#include <hwy/tests/hwy_gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (unsigned char& c : b) {
        c = static_cast<unsigned char>(rng());
    }
    return b;
}

// A buffer aligned to 128 bytes, with room for the offsets and guards.
struct Aligned {
    explicit Aligned(size_t n) : storage(n + 256, 0x5A) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(storage.data());
        start = storage.data() + (128 - at % 128) % 128;
    }
    Bytes storage;
    unsigned char* start;
};

const size_t kLengths[] = {0,   1,   2,   15,  16,  17,  31,  32,  33,  63,  64,  65,   127,  128,
                           129, 191, 255, 256, 257, 300, 511, 512, 513, 777, 1024, 4097, 65539};

// One case per instruction set, named for it.
class RingCopy : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(RingCopy);

TEST_P(RingCopy, StreamedCopyGivesEveryByteAtEveryAlignment) {
    const Bytes source = Noise(65539 + 128, 1);
    for (size_t len : kLengths) {
        for (size_t dstOff = 0; dstOff < 65; ++dstOff) {
            const size_t srcOff = (dstOff * 7 + 3) % 64;
            Aligned dst(len + 128);
            const Bytes before = dst.storage;
            StreamCopyIntoRing(dst.start + dstOff, source.data() + srcOff, len);
            Bytes want = before;
            const size_t at = static_cast<size_t>(dst.start - dst.storage.data()) + dstOff;
            std::copy(source.begin() + long(srcOff), source.begin() + long(srcOff + len), want.begin() + long(at));
            ASSERT_EQ(dst.storage, want) << "length " << len << ", destination offset " << dstOff
                                         << ", source offset " << srcOff;
        }
    }
}

// The ring's own entry: small copies and warm rings by memcpy, large copies
// into a cold ring streamed; all give the bytes.
TEST_P(RingCopy, EveryPathOfTheRingCopyGivesTheBytes) {
    const size_t big = kStreamedCopyBytes + 77;
    const Bytes source = Noise(big + 64, 2);
    for (long long ring : {kColdRingBytes - 1, kColdRingBytes}) {
        for (size_t len : {size_t{100}, kStreamedCopyBytes - 1, kStreamedCopyBytes, big}) {
            for (size_t off : {0, 1, 13, 32}) {
                Aligned dst(big + 64);
                CopyIntoRing(dst.start + off, source.data() + 5, len, ring);
                ASSERT_TRUE(std::equal(source.begin() + 5, source.begin() + 5 + long(len), dst.start + off))
                    << "ring " << ring << ", length " << len << ", offset " << off;
                ASSERT_EQ(dst.start[off + len], 0x5A);
                if (off > 0) {
                    ASSERT_EQ(dst.start[off - 1], 0x5A);
                }
            }
        }
    }
}

}  // namespace
