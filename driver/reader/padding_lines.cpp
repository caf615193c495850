/*
 * Picks three colour bytes from the inquiry data by padding type and fills a buffer with their
 * mean or the bytes themselves.
 */
#include "reader/padding_lines.h"

#include <cstring>

namespace {

constexpr uint32_t kColourOffset[] = {103, 106, 109};

}  // namespace

void PaddingLines(unsigned char* buffer, unsigned int length, BGPADDINGTYPE type, KS_InquiryData_UNION* inquiry,
                  unsigned int scanMode)
{
    if (buffer == nullptr || inquiry == nullptr || type > KS_PAD_FLATBED)
        return;
    const uint8_t* c = inquiry->byData + kColourOffset[type];
    const uint32_t mode = scanMode & 0x00FFFFFFu;
    if (mode == 2) {
        std::memset(buffer, (c[0] + c[1] + c[2]) / 3, length);
    } else if (mode == 4) {
        // Stops at the last whole triple: a length of 8 writes 6 bytes.
        for (unsigned int i = 0; i + 3 <= length; i += 3)
            std::memcpy(buffer + i, c, 3);
    }
}
