#include "general/setting_record.h"

#include <algorithm>

#include "os/ks_byte_order.h"

namespace {
constexpr uint32_t kTypeByte = 2;
constexpr uint32_t kLengthByte = 3;
constexpr uint32_t kDataOffset = 6;
constexpr uint8_t kWordData = 1;
}  // namespace

void ConvertSettingRecord(uint8_t* record)
{
    DeviceToHostWORDPtr(record);
    if (record[kTypeByte] != kWordData)
        return;
    // The data length byte can claim more than the record holds.
    const uint32_t words = std::min<uint32_t>(record[kLengthByte] / 2, (KS_SETTING_RECORD_SIZE - kDataOffset) / 2);
    for (uint32_t i = 0; i < words; ++i)
        DeviceToHostWORDPtr(record + kDataOffset + 2 * i);
}
