/*
 * Answers a tag-addressed read by finding the tag's handler, letting it build the value in a
 * vector and copying that to the caller. The caller's buffer is zeroed before the handler runs, so
 * short values, empty values and unlisted tags all read as zeros.
 */
#include "general/general_read.h"

#include <algorithm>
#include <cstring>

#include "general/data_type_size.h"
#include "general/general_read_values.h"
#include "ks_status.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"

namespace {

struct ReadRow {
    // Both ends of the range are inclusive, and the first matching row wins.
    uint32_t first;
    uint32_t last;
    KsReadHandler handler;
};

// Tags not listed (19, 33 and every tag outside 1 to 35) read as zeros.
const ReadRow kReadTags[] = {
    {1, 8, ReadOverscan},        {9, 10, ReadQuantisation},    {11, 18, ReadHuffman},
    {20, 21, ReadInquiryFlag},   {22, 22, ReadPanelWord},      {23, 23, ReadInquiryFlag},
    {24, 24, ReadPanelByte},     {25, 25, ReadSettingBlock},   {26, 26, ReadSettingRecord},
    {27, 27, ReadSettingRecords}, {28, 28, ReadLongPageTable}, {29, 29, ReadLogSize},
    {30, 30, ReadLogData},       {31, 31, ReadSensorWords},    {32, 32, ReadImprinterWord},
    {34, 34, ReadImprinterCount}, {35, 35, ReadExtendedValue},
};

}  // namespace

KsReadHandler FindReadHandler(uint32_t tag)
{
    for (const ReadRow& row : kReadTags) {
        if (tag >= row.first && tag <= row.last)
            return row.handler;
    }
    return nullptr;
}

bool GeneralRead(uint32_t, uint32_t*, CScannerManagerScannerItem* item, uint32_t tag, uint32_t dataType,
                 uint32_t count, void* data)
{
    const uint64_t length = DataTypeByteLength(dataType, count);
    if (length > 0 && data == nullptr) {
        item->LastStatus.LastError = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
        return false;
    }
    // Must come before the handler lookup, because a tag without a handler succeeds on these zeros
    // alone.
    if (length > 0)
        std::memset(data, 0, size_t(length));
    KsReadHandler handler = FindReadHandler(tag);
    if (handler == nullptr)
        return true;
    CScanner* model = item->pScanner;
    const KsReadRequest request{item, tag, length, InquiryView(model->InquiryBytes(), model->GetInquiryLength()),
                                model->EatBytes()};
    std::vector<uint8_t> value;
    if (!handler(request, value))
        return false;
    // The smaller length wins: a 2-byte value in a 4-byte buffer leaves two zeros behind it, while
    // a 16-byte value is cut to 4.
    const size_t copied = size_t(std::min<uint64_t>(length, value.size()));
    if (copied > 0)
        std::memcpy(data, value.data(), copied);
    return true;
}
