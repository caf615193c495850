// Lines of the padding colour that the JPEG decode stage appends to a page
// shorter than the request. The colour comes from the inquiry data: bytes
// 103-105 for front pages, 106-108 for rear pages, 109-111 for flatbed.
#ifndef KS_STAGES_JPEG_PADDING_H
#define KS_STAGES_JPEG_PADDING_H

#include <cstdint>

class CScanner;

enum KsPaddingType : uint32_t { KS_PAD_FRONT = 0, KS_PAD_REAR = 1, KS_PAD_FLATBED = 2 };

// Fills `length` bytes for the image mode (low 24 bits 2 grey, 4 colour);
// other modes leave the buffer as it is.
void FillPaddingLines(uint8_t* buffer, uint64_t length, KsPaddingType type, const CScanner* model,
                      uint32_t scanMode);

#endif
