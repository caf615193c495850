// Readable tags that come from stored data: overscan limits, JPEG tables,
// inquiry flags and the long-page table.
#include <cstring>

#include "general/general_read_tags.h"
#include "general/general_read_values.h"
#include "ksapi_records.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kOverscanFlags = 91;
constexpr uint32_t kOverscanWords = 80;
constexpr uint32_t kOpticalRes = 58;
constexpr uint32_t kBaseRes = 16;
constexpr uint32_t kLongPageTableOffset = 48;
constexpr uint32_t kLongPageEntry = sizeof(LONGPAGELENGTHINDEX);

const KsHuffmanTable* HuffmanOfTag(const CScannerManagerScannerItem* item, uint32_t tag)
{
    // Tags 11/12 luminance AC, 13/14 luminance DC, 15/16 chrominance AC,
    // 17/18 chrominance DC.
    const KsHuffmanTable* tables[4] = {&item->LuminanceAC, &item->LuminanceDC, &item->ChrominanceAC,
                                       &item->ChrominanceDC};
    // Valid only for tags 11 to 18. Tag 14 gives (14 - 11) / 2 = 1, the luminance DC table.
    return tables[(tag - 11) / 2];
}

}  // namespace

bool ReadOverscan(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    // Tags 1 to 4 depend on flag bit 0, tags 5 to 8 on bit 1; with the flag clear the value is 0.
    const bool head = r.tag <= 4;
    uint16_t result = 0;
    if (r.inquiry.Bit(kOverscanFlags, head ? 0 : 1)) {
        // Two neighbouring tags share a word: tags 3 and 4 both give (tag - 1) / 2 = 1 and read
        // offset 82.
        const uint16_t word = r.inquiry.Word(kOverscanWords + 2 * ((r.tag - 1) / 2));
        const uint32_t mode = word >> 14;
        const bool attach = (r.tag % 2) == 1;
        // The top two bits choose who gets a value: mode 0 serves the odd tag only, mode 1 both,
        // and modes 2 and 3 neither.
        const bool given = attach ? (mode == 0 || mode == 1) : mode == 1;
        const uint32_t base = r.inquiry.Word(kBaseRes);
        // Scales the low 14 bits from base to optical resolution: 100 with optical 600 and base
        // 1200 gives 50. A base of 0 leaves the result 0 instead of dividing by it.
        if (given && base != 0)
            result = uint16_t((word & 0x3FFFu) * r.inquiry.Word(kOpticalRes) / base);
    }
    PutHostValue(value, result);
    return true;
}

bool ReadQuantisation(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    const uint8_t* table = r.tag == 9 ? r.item->byLuminanceQuant : r.item->byChrominanceQuant;
    value.assign(table, table + KS_JPEG_QUANT_SIZE);
    return true;
}

bool ReadHuffman(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    const KsHuffmanTable* t = HuffmanOfTag(r.item, r.tag);
    // Odd tags return the table's counts, even tags its values.
    if (r.tag % 2 == 1) {
        value.assign(t->byCounts, t->byCounts + sizeof(t->byCounts));
        return true;
    }
    // The counts tell how many values are in use: counts of 0, 2 and 1 with the rest 0 give three.
    // The sum is capped so that bad counts cannot enlarge the copy past KS_JPEG_HUFFMAN_VALUES.
    uint32_t sum = 0;
    for (uint8_t count : t->byCounts)
        sum += count;
    sum = sum < KS_JPEG_HUFFMAN_VALUES ? sum : KS_JPEG_HUFFMAN_VALUES;
    value.assign(t->byValues, t->byValues + sum);
    return true;
}

bool ReadInquiryFlag(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    // Tag 20: byte 96 bit 7, 21: bit 6, 23: bit 5.
    const unsigned bit = r.tag == 20 ? 7 : (r.tag == 21 ? 6 : 5);
    value.assign(1, r.inquiry.Bit(96, bit) ? 1 : 0);
    return true;
}

bool ReadLongPageTable(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    // The table lies where the device says; only entries inside the data it
    // sent are taken.
    const uint32_t at = r.inquiry.Word(kLongPageTableOffset);
    // One count byte leads the table, and the entries follow it directly.
    const uint32_t count = r.inquiry.Byte(at);
    value.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = at + 1 + i * kLongPageEntry;
        // Later entries lie further on, so the first that does not fit ends the loop, and the
        // entries already taken are kept.
        if (uint64_t(entry) + kLongPageEntry > r.inquiry.Length())
            break;
        LONGPAGELENGTHINDEX e;
        e.Description = r.inquiry.Byte(entry);
        e.ResDivideTen = r.inquiry.Byte(entry + 1);
        // The high word comes first: words 1 and 2 make 0x00010002.
        e.Length = (uint32_t(r.inquiry.Word(entry + 2)) << 16) | r.inquiry.Word(entry + 4);
        // The caller receives the structure's own memory layout, so its host definition fixes the
        // format.
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&e);
        value.insert(value.end(), bytes, bytes + sizeof(e));
    }
    return true;
}
