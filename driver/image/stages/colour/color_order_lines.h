// Shared by the colour-order stages: the pixel-count check of their Init
// and the line loop around a reordering of one line.
#ifndef KS_COLOR_ORDER_LINES_H
#define KS_COLOR_ORDER_LINES_H

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"

inline void InitPixelCount(CImageProcess_StageInformation* stage) {
    if (StageParameter<CImageProcess_Parameter_Pixel>(stage).Pixel == 0) {
        stage->lError = kStageErrorParameter;
    }
}

// Runs of a fixed length let the compiler turn the inner loops into vector
// shuffles even where it vectorizes only loops without a remainder.
constexpr uint64_t kColorOrderRun = 16;

// Applies reorder(in, out, pixels) to every whole line of three colour
// planes' worth of bytes; the length stays the same.
template <class Reorder>
void ReorderLines(CImageProcess_StageInformation* stage, Reorder reorder) {
    const uint64_t pixels = StageParameter<CImageProcess_Parameter_Pixel>(stage).Pixel;
    const uint64_t lineBytes = 3 * pixels;
    const uint64_t lines = stage->dwInputLength / lineBytes;
    if (!PrepareStageOutput(stage, lines * lineBytes)) {
        return;
    }
    for (uint64_t l = 0; l < lines; ++l) {
        reorder(stage->pInput + l * lineBytes, stage->pOutput + l * lineBytes, pixels);
    }
}

#endif
