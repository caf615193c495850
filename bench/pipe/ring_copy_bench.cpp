// Copies of 256 KiB pieces walking a 64 MiB ring (colder than any cache),
// as a device pipe is written: memcpy, the streamed copy on every
// instruction set Highway compiled and this processor has, and the SSE2
// copy it replaced. Compare each one's time with memcpy's in the same run.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pipe/ring_copy.h"

namespace {

constexpr size_t kRingBytes = size_t{64} << 20;
constexpr size_t kPiece = size_t{256} << 10;

#if defined(__SSE2__)
// The copy before: 16-byte streamed stores, head and tail by memcpy.
void Sse2StreamCopy(unsigned char* d, const unsigned char* s, size_t n) {
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    std::memcpy(d, s, head);
    d += head;
    s += head;
    n -= head;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
    _mm_sfence();
    std::memcpy(d + i, s + i, n - i);
}
#endif

template <class Copy>
void Walk(benchmark::State& state, Copy copy) {
    static std::vector<unsigned char> ring(kRingBytes + 64, 1);
    static std::vector<unsigned char> source(kPiece, 7);
    size_t at = 0;
    for (auto _ : state) {
        // Pieces land at odd places, as packets of odd sizes do.
        copy(ring.data() + at + 5, source.data(), kPiece);
        benchmark::ClobberMemory();
        at = (at + kPiece) % kRingBytes;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPiece));
}

void BM_Memcpy(benchmark::State& state) {
    Walk(state, [](unsigned char* d, const unsigned char* s, size_t n) { std::memcpy(d, s, n); });
}

#if defined(__SSE2__)
void BM_Sse2Before(benchmark::State& state) { Walk(state, Sse2StreamCopy); }
#endif

void BM_Streamed(benchmark::State& state, int64_t target) {
    hwy::SetSupportedTargetsForTest(target);
    Walk(state, StreamCopyIntoRing);
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("memcpy", BM_Memcpy);
#if defined(__SSE2__)
    benchmark::RegisterBenchmark("SSE2 before", BM_Sse2Before);
#endif
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        const bool oneLane = (target & (HWY_SCALAR | HWY_EMU128)) != 0;
        const std::string name = std::string("streamed ") + hwy::TargetName(target) + (oneLane ? " (memcpy)" : "");
        benchmark::RegisterBenchmark(name.c_str(), BM_Streamed, target);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
