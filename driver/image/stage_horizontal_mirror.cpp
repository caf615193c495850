// HorizontalMirror: pixel j of an output line is pixel dwPixelPerLine - 1 - j
// of the input line, its bytes kept in order.
#include <cstring>

#include "image/image_process.h"
#include "image/image_process_parameters.h"
#include "image/stage_access.h"

namespace {

// Colour pixels four at a time: twelve bytes read as one block and put back
// in reverse pixel order.
void MirrorColourLine(const BYTE* __restrict in, BYTE* __restrict out, uint64_t pixels) {
    uint64_t j = 0;
    for (; j + 4 <= pixels; j += 4) {
        BYTE block[12];
        std::memcpy(block, in + (pixels - j - 4) * 3, 12);
        BYTE reversed[12] = {block[9], block[10], block[11], block[6], block[7], block[8],
                             block[3], block[4],  block[5],  block[0], block[1], block[2]};
        std::memcpy(out + j * 3, reversed, 12);
    }
    for (; j < pixels; ++j) {
        std::memcpy(out + j * 3, in + (pixels - 1 - j) * 3, 3);
    }
}

// One-byte pixels eight at a time: a byte swap reverses a word.
void MirrorGreyLine(const BYTE* __restrict in, BYTE* __restrict out, uint64_t pixels) {
    uint64_t j = 0;
    for (; j + 8 <= pixels; j += 8) {
        uint64_t word;
        std::memcpy(&word, in + pixels - j - 8, 8);
        word = __builtin_bswap64(word);
        std::memcpy(out + j, &word, 8);
    }
    for (; j < pixels; ++j) {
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
