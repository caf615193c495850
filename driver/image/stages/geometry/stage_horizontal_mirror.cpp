// HorizontalMirror: pixel j of an output line is pixel dwPixelPerLine - 1 - j
// of the input line, its bytes kept in order.
#include <cstring>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/vector/vector_kernels.h"

namespace {

// Colour pixels two at a time. The source is read forward (read backward,
// the loads wait on memory that the prefetcher does not bring in time) and
// the output written backward: one eight-byte load brings two bytes before
// a source pixel pair and the pair, which is swapped in a register and
// stored as eight bytes; the two leading bytes stored land in the next
// (lower) output pixel, which is written later. The first source pixel, and
// those near the line's end, where either access would step outside the
// line, are copied as three bytes.
void MirrorColourLine(const BYTE* __restrict in, BYTE* __restrict out, uint64_t pixels) {
    std::memcpy(out + (pixels - 1) * 3, in, 3);
    uint64_t s = 1;
    if (ImageVectorKernelsEnabled()) {
        s = VectorMirrorColourPixels(in, out, pixels, s);
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t kLeadBits = 0xFFFFull;
    constexpr uint64_t kSecondPixelBits = 0xFFFFFFull << 16;
    constexpr uint64_t kFirstPixelBits = 0xFFFFFFull << 40;
    for (; s + 3 <= pixels; s += 2) {
        uint64_t pair;
        std::memcpy(&pair, in + s * 3 - 2, 8);
        const uint64_t swapped = (pair & kLeadBits) | ((pair >> 24) & kSecondPixelBits) | ((pair << 24) & kFirstPixelBits);
        std::memcpy(out + (pixels - 2 - s) * 3 - 2, &swapped, 8);
    }
#endif
    for (; s < pixels; ++s) {
        std::memcpy(out + (pixels - 1 - s) * 3, in + s * 3, 3);
    }
}

// One-byte pixels eight at a time: a byte swap reverses a word.
void MirrorGreyLine(const BYTE* __restrict in, BYTE* __restrict out, uint64_t pixels) {
    uint64_t done = 0;  // source pixels [0, done) are in place at the output's end
    if (ImageVectorKernelsEnabled()) {
        done = VectorMirrorGreyPixels(in, out, pixels);
    }
    const uint64_t rest = pixels - done;
    uint64_t j = 0;
    for (; j + 8 <= rest; j += 8) {
        uint64_t word;
        std::memcpy(&word, in + pixels - j - 8, 8);
        word = __builtin_bswap64(word);
        std::memcpy(out + j, &word, 8);
    }
    for (; j < rest; ++j) {
        out[j] = in[pixels - 1 - j];
    }
}

void MirrorLineAnyDepth(const BYTE* in, BYTE* out, uint64_t pixels, uint64_t bytesPerPixel) {
    for (uint64_t j = 0; j < pixels; ++j) {
        std::memcpy(out + j * bytesPerPixel, in + (pixels - 1 - j) * bytesPerPixel, bytesPerPixel);
    }
}

}  // namespace

void CImageProcess::InitHorizontalMirror(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_HorizontalMirror>(stage);
    if (p.dwPixelPerLine == 0 || p.dwBytePerPixel == 0) {
        stage->lError = kStageErrorParameter;
    }
}

void CImageProcess::DoHorizontalMirror(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_HorizontalMirror>(stage);
    const uint64_t lineBytes = uint64_t(p.dwPixelPerLine) * p.dwBytePerPixel;
    const uint64_t lines = stage->dwInputLength / lineBytes;
    if (!PrepareStageOutput(stage, lines * lineBytes)) {
        return;
    }
    for (uint64_t l = 0; l < lines; ++l) {
        const BYTE* in = stage->pInput + l * lineBytes;
        BYTE* out = stage->pOutput + l * lineBytes;
        switch (p.dwBytePerPixel) {
            case 1:
                MirrorGreyLine(in, out, p.dwPixelPerLine);
                break;
            case 3:
                MirrorColourLine(in, out, p.dwPixelPerLine);
                break;
            default:
                MirrorLineAnyDepth(in, out, p.dwPixelPerLine, p.dwBytePerPixel);
                break;
        }
    }
}
