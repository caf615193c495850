#include "pipe/ring_copy.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// Streams whole 16-byte lines to an aligned destination; the unaligned head
// and the tail go through memcpy. The fence orders the streamed stores
// before the writer publishes the bytes to the reader under the pipe lock.
void StreamCopy(unsigned char* d, const unsigned char* s, size_t n)
{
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

}  // namespace

void CopyIntoRing(unsigned char* destination, const unsigned char* source, size_t n, long long ringBytes)
{
#if defined(__SSE2__)
    if (n >= kStreamedCopyBytes && ringBytes >= kColdRingBytes) {
        StreamCopy(destination, source, n);
        return;
    }
#else
    (void)ringBytes;
#endif
    std::memcpy(destination, source, n);
}
