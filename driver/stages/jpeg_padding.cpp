/*
 * Paints a buffer with a padding colour taken from the model's inquiry data: the truncated average
 * of the three bytes for grey, whole triples for colour.
 */
#include "stages/jpeg_padding.h"

#include <cstring>

#include "model/scanner.h"

namespace {

constexpr uint32_t kColourOffset = 103;

uint8_t Inquiry(const CScanner* model, uint32_t offset)
{
    return offset < model->GetInquiryLength() ? model->InquiryBytes()[offset] : 0;
}

}  // namespace

void FillPaddingLines(uint8_t* buffer, uint64_t length, KsPaddingType type, const CScanner* model,
                      uint32_t scanMode)
{
    // Types above KS_PAD_FLATBED use the flatbed triple; KS_PAD_REAR gives 103 + 3 * 1 = 106.
    const uint32_t at = kColourOffset + 3 * (type <= KS_PAD_FLATBED ? type : KS_PAD_FLATBED);
    const uint8_t c[3] = {Inquiry(model, at), Inquiry(model, at + 1), Inquiry(model, at + 2)};
    const uint32_t mode = scanMode & 0x00FFFFFFu;
    if (mode == 2) {
        std::memset(buffer, (c[0] + c[1] + c[2]) / 3, length);
    } else if (mode == 4) {
        for (uint64_t i = 0; i + 3 <= length; i += 3)
            std::memcpy(buffer + i, c, 3);
    }
}
