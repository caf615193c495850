/*
 * Sends a tagged value to the device. A tag is looked up in a table that names its ability bit,
 * its permitted length, the builder of its block and the block's data type; the block is built and
 * sent only when gate and length both pass. The reset tag takes its own path, outside the table.
 */
#include "general/general_write.h"

#include <cstring>
#include <new>
#include <vector>

#include "general/data_type_size.h"
#include "general/general_write_blocks.h"
#include "general/io_command.h"
#include "interface/device_reset.h"
#include "interface/inquiry_view.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kResetTag = 16404;
constexpr uint32_t kEatByte = 6;
// No real length can equal this: a 32-bit count times at most 8 bytes stays far below it.
constexpr uint64_t kNoExactLength = ~uint64_t(0);
constexpr uint64_t kLargestBlock = 0x100000;

enum class GateSource { Inquiry, Eat };

// The gate of a tag: a bit of the inquiry data or of the extended ability
// table, and the byte length of the caller's value (exact, or a minimum and
// a maximum where the block's size follows the value).
struct WriteRow {
    uint32_t tag;
    GateSource source;
    uint32_t byteOffset;
    unsigned bit;
    // When this holds a real length, the minimum and maximum are ignored, which is why such rows
    // have zeros there.
    uint64_t exactLength;
    uint64_t minLength;
    uint64_t maxLength;
    uint16_t dataType;
    KsBlockBuilder build;
};

// Each tag should have one row, since the search stops at the first match. A row's minimum must
// cover the bytes that its checks and builder read from the value.
const WriteRow kWriteTags[] = {
    {16395, GateSource::Inquiry, 96, 4, 16, 0, 0, 0xE0, BuildSettingBlock},
    {16396, GateSource::Inquiry, 96, 4, 2, 0, 0, 0xE1, BuildSettingWord},
    {16397, GateSource::Inquiry, 96, 4, 260, 0, 0, 0xE2, BuildSettingRecordBlock},
    {16398, GateSource::Inquiry, 97, 7, kNoExactLength, 2, kLargestBlock, 0x8C, BuildEntryList},
    {16399, GateSource::Inquiry, 96, 6, 9, 0, 0, 0x9C, BuildPanelText},
    {16400, GateSource::Inquiry, 96, 5, 1, 0, 0, 0x9D, BuildPanelByte},
    {16401, GateSource::Inquiry, 97, 3, kNoExactLength, 2, kLargestBlock, 0xF0, BuildLogBlock},
    {16402, GateSource::Inquiry, 97, 0, kNoExactLength, 0, 255 - 4, 0x8E, BuildShortBlock},
    {16403, GateSource::Inquiry, 120, 3, kNoExactLength, 2, kLargestBlock, 0xD5, BuildSensorWord},
    {16405, GateSource::Inquiry, 97, 2, kNoExactLength, 2, kLargestBlock, 0x20F, BuildImprinterWord},
    {16406, GateSource::Eat, kEatByte, 5, kNoExactLength, 4, kLargestBlock, 0x9E, BuildExtendedValue},
    {16407, GateSource::Inquiry, 96, 4, 507, 0, 0, 0xE2, BuildLargeSettingBlock},
};

const WriteRow* FindWriteRow(uint32_t tag)
{
    for (const WriteRow& row : kWriteTags) {
        if (row.tag == tag)
            return &row;
    }
    return nullptr;
}

// The row's source decides which table is tested; byte and bit have the same meaning in both.
bool GateOpen(const WriteRow& row, CScanner* model)
{
    if (row.source == GateSource::Eat)
        return (model->EatBytes()[row.byteOffset] >> row.bit) & 1;
    return InquiryView(model->InquiryBytes(), model->GetInquiryLength()).Bit(row.byteOffset, row.bit);
}

bool LengthFits(const WriteRow& row, uint64_t length, const uint8_t* data)
{
    if (row.exactLength != kNoExactLength)
        return length == row.exactLength;
    // Must come before the entry list's check: its minimum of 2 makes data[1] readable. A count
    // byte of 3 then needs at least 8 * 3 + 2 = 26 bytes, and a longer value passes too.
    if (length < row.minLength || length > row.maxLength)
        return false;
    // The entry list carries its own count in byte 1.
    if (row.tag == 16398)
        return length >= 8 * uint64_t(data[1]) + 2;
    return true;
}

bool Refuse(CScannerManagerScannerItem* item)
{
    item->LastStatus.LastError = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    return false;
}

bool SendReset(CScannerManagerScannerItem* item, uint32_t* handle, const uint8_t* data, uint64_t length)
{
    // The handle is needed only for a reset, so it is checked here and not for other tags.
    if (length < sizeof(RESETPARAMETER) || data == nullptr || handle == nullptr)
        return Refuse(item);
    RESETPARAMETER reset;
    // Copied out because the caller's bytes need not be aligned for the structure. Extra bytes
    // after it are ignored.
    std::memcpy(&reset, data, sizeof(reset));
    return InternalResetDevice(item, *handle, &reset);
}

}  // namespace

bool GeneralSend(uint32_t, uint32_t* handle, CScannerManagerScannerItem* item, uint32_t tag, uint32_t dataType,
                 uint32_t count, void* data)
{
    const uint64_t length = DataTypeByteLength(dataType, count);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A null pointer with length 0 passes. Tag 16402 has a minimum of 0, so its builder can be
    // called with just that.
    if (length > 0 && bytes == nullptr)
        return Refuse(item);
    if (tag == kResetTag)
        return SendReset(item, handle, bytes, length);
    const WriteRow* row = FindWriteRow(tag);
    // An unknown tag counts as success, and nothing is sent.
    if (row == nullptr)
        return true;
    // Passing the length check also bounds the value to 0x100000 bytes, so the narrowing to 32
    // bits below loses nothing.
    if (!GateOpen(*row, item->pScanner) || !LengthFits(*row, length, bytes)) {
        DbgPrintf(1, " Tag %u refused: not supported or %llu bytes do not fit", tag,
                  static_cast<unsigned long long>(length));
        return Refuse(item);
    }
    std::vector<uint8_t> block;
    try {
        row->build(bytes, uint32_t(length), block);
    } catch (const std::bad_alloc&) {
        item->LastStatus.LastError = KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
        return false;
    }
    // The size sent is that of the built block, not of the caller's value, and the data type is
    // the row's; the caller's data type only served to compute the length.
    return SendIOCommand(item, block.data(), uint32_t(block.size()), row->dataType);
}
