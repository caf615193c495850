#include "imprinter/imprinter_page_check.h"

namespace {

constexpr uint8_t kImageBit = 0x01;
constexpr uint8_t kCounterBit = 0x02;
constexpr uint8_t kDateBit = 0x08;
constexpr unsigned kSlotShift = 4;
constexpr unsigned kCheckedSlots = 6;  // slots 6 and above pass with any layout
constexpr unsigned kDateTimeTypes = 7;

// Slots 0-5 that each DateTimeType allows, one bit per slot.
constexpr uint8_t kAllowedSlots[kDateTimeTypes] = {
    0x00,  // 0: no date
    0x01,  // 1: slot 0
    0x02,  // 2: slot 1
    0x07,  // 3: slots 0, 1, 2
    0x09,  // 4: slots 0, 3
    0x12,  // 5: slots 1, 4
    0x3F,  // 6: slots 0 to 5
};

}  // namespace

bool CheckPageSettings(const uint8_t* settings, uint32_t count, const KsPrintContent& content)
{
    uint8_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t page = settings[i];
        if ((page & kImageBit) && !content.image)
            return false;
        if ((page & kCounterBit) && !content.counter)
            return false;
        if (page & kDateBit) {
            if (!content.date)
                return false;
            const unsigned slot = page >> kSlotShift;
            if (slot < kCheckedSlots)
                used |= uint8_t(1u << slot);
        }
    }
    const uint8_t allowed = content.dateTimeType < kDateTimeTypes ? kAllowedSlots[content.dateTimeType] : 0;
    return (used & ~allowed) == 0;
}
