// AVX2 error diffusion. A pixel whose edge sum is above the limit passes on
// an error that depends on its own darkness only, so sixteen pixels at a
// time get their edge test and that decision in vector lanes; then, in
// pixel order, the few that diffuse are worked out one by one from the
// errors already final before them.
#include <cstring>

#include "image/avx2_kernels.h"
#include "image/avx2_target.h"
#include "image/error_diffusion_quantise.h"

#if KS_IMAGE_AVX2

namespace {

KS_AVX2 inline __m256i LoadWords(const BYTE* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

}  // namespace

KS_AVX2 uint64_t Avx2DiffusePixels(const BYTE* line, const BYTE* below, const int16_t* read, int16_t* written,
                                   BYTE* white, uint64_t pixels) {
    const __m256i limit = _mm256_set1_epi16(kEdgeLimit + 1);
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i firstWhite = _mm256_set1_epi16(128);
    uint64_t x = 0;
    // Each pixel of the group needs its right-hand neighbour.
    for (; x + 17 <= pixels; x += 16) {
        const __m256i grey = LoadWords(line + x);
        const __m256i right = LoadWords(line + x + 1);
        const __m256i under = LoadWords(below + x);
        const __m256i underRight = LoadWords(below + x + 1);
        // Differences of darkness (255 - grey) are those of grey.
        const __m256i edge = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(grey, right)),
                             _mm256_abs_epi16(_mm256_sub_epi16(underRight, under))),
            _mm256_add_epi16(_mm256_abs_epi16(_mm256_sub_epi16(grey, under)),
                             _mm256_abs_epi16(_mm256_sub_epi16(underRight, right))));
        // Without diffusion v is the darkness d: black (d >= 128, grey <=
        // 127) passes on d - 255 = -grey, white passes on d.
        const __m256i black = _mm256_cmpgt_epi16(firstWhite, grey);
        const __m256i error = _mm256_blendv_epi8(_mm256_sub_epi16(full, grey),
                                                 _mm256_sub_epi16(_mm256_setzero_si256(), grey), black);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(written + x + 1), error);
        const __m256i whiteWords = _mm256_andnot_si256(black, _mm256_set1_epi16(1));
        const __m128i whiteBytes =
            _mm_packus_epi16(_mm256_castsi256_si128(whiteWords), _mm256_extracti128_si256(whiteWords, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(white + x), whiteBytes);
        const __m256i diffuses = _mm256_cmpgt_epi16(limit, edge);
        const __m128i diffusesBytes =
            _mm_packs_epi16(_mm256_castsi256_si128(diffuses), _mm256_extracti128_si256(diffuses, 1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(diffusesBytes));
        while (mask != 0) {
            const uint64_t p = x + static_cast<uint64_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            const int d = 255 - line[p];
            const Decision decision = Quantise(DiffusedError(read[p], read[p + 1], read[p + 2], written[p]) + d);
            white[p] = decision.bWhite ? 1 : 0;
            written[p + 1] = decision.nError;
        }
    }
    return x;
}

KS_AVX2 uint64_t Avx2PackWhiteBytes(const BYTE* white, BYTE* out, uint64_t pixels) {
    // The byte mask takes lane i to bit i; with each group of eight lanes
    // reversed first, the group's first pixel lands on its byte's top bit.
    const __m256i reverseGroups = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,
                                                   4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    uint64_t x = 0;
    for (; x + 32 <= pixels; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(white + x));
        const __m256i black = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(v, reverseGroups), _mm256_setzero_si256());
        const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(black));
        std::memcpy(out + x / 8, &bits, 4);
    }
    return x;
}

#endif
