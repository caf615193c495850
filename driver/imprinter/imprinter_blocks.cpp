/*
 * Builds the byte blocks sent to the imprinter, each as a vector the caller owns. Most builders go
 * through NewImprinterBlock, which gets zeroed memory from SizedBlock and writes the header, and
 * then fill in their payload from byte 7 on. Bytes a builder does not set therefore stay zero.
 * Running out of memory shows up as an empty vector, so the builders test for that before they
 * index into a block.
 */
#include "imprinter/imprinter_blocks.h"

#include <cstring>
#include <new>

#include "transport/command_block.h"

namespace {

constexpr uint8_t kHeaderVersion = 1;
constexpr uint32_t kControlLengthField = 1;
constexpr uint32_t kItemListAt = 9;
constexpr uint32_t kCounterTextAt = kItemListAt + 2 * KS_IMPRINTER_COUNTER_ITEMS;  // 29
constexpr uint32_t kDateTextAt = kItemListAt + 2 * KS_IMPRINTER_DATE_ITEMS;        // 21

// Needs a block of at least 7 bytes; bytes 0 and 1 are left at the zeros SizedBlock gave them.
void PutHeader(KsImprinterBlock& block, uint32_t lengthField)
{
    block[2] = kHeaderVersion;
    PutBe32(&block[3], lengthField);
}

KsImprinterBlock SizedBlock(uint64_t total)
{
    KsImprinterBlock block;
    try {
        block.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        block.clear();
    }
    return block;
}

KsImprinterBlock SmallBlock(uint8_t value)
{
    KsImprinterBlock block = NewImprinterBlock(1);
    if (!block.empty())
        block[7] = value;
    return block;
}

// Pairs of (item code, item length) from byte 9, then the text.
KsImprinterBlock ItemBlock(uint8_t direction, const uint8_t* codes, const uint8_t* lengths, uint32_t count,
                           uint32_t textAt, const uint8_t* text)
{
    const uint64_t textLength = ItemTextLength(lengths, count);
    // textAt counts from the start of the block, so the header is taken off to get the payload:
    // with 12 text bytes a counter block has 29 - 7 + 12 = 34 payload bytes and 41 in all.
    KsImprinterBlock block = NewImprinterBlock(textAt - KS_IMPRINTER_HEADER_SIZE + textLength);
    if (block.empty())
        return block;
    block[7] = direction;
    for (uint32_t i = 0; i < count; ++i) {
        block[kItemListAt + 2 * i] = codes[i];
        block[kItemListAt + 2 * i + 1] = lengths[i];
    }
    if (text != nullptr && textLength != 0)
        std::memcpy(&block[textAt], text, size_t(textLength));
    return block;
}

}  // namespace

KsImprinterBlock NewImprinterBlock(uint64_t payload)
{
    const uint64_t total = payload + KS_IMPRINTER_HEADER_SIZE;
    KsImprinterBlock block = SizedBlock(total);
    if (!block.empty())
        PutHeader(block, uint32_t(total));
    return block;
}

KsImprinterBlock ControlBlock(uint8_t flags)
{
    KsImprinterBlock block = SmallBlock(flags);
    // Overwrites the total of 8 that SmallBlock put in the header, so bytes 3-6 read 00 00 00 01.
    if (!block.empty())
        PutHeader(block, kControlLengthField);
    return block;
}

KsImprinterBlock HeadBlock(bool enable)
{
    return SmallBlock(enable ? 1 : 0);
}

KsImprinterBlock MotorBlock(uint8_t command)
{
    return SmallBlock(command);
}

KsImprinterBlock CheckBlock()
{
    // Its length travels as a WORD at bytes 3-4, unlike the other blocks.
    static const uint8_t kCheck[KS_IMPRINTER_CHECK_SIZE] = {0x00, 0x00, 0x01, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00};
    // NewImprinterBlock is bypassed because its header would put the 9 in byte 6 instead of byte
    // 4.
    KsImprinterBlock block = SizedBlock(sizeof(kCheck));
    if (!block.empty())
        std::memcpy(block.data(), kCheck, sizeof(kCheck));
    return block;
}

KsImprinterBlock DateTimeBlock(const struct tm& local)
{
    KsImprinterBlock block = NewImprinterBlock(KS_IMPRINTER_DATE_TIME_SIZE - KS_IMPRINTER_HEADER_SIZE);
    if (block.empty())
        return block;
    // struct tm counts years from 1900 and months from 0: tm_year 124 gives 2024, stored as 07 E8,
    // and tm_mon 0 gives month 1.
    PutBe16(&block[7], uint16_t(local.tm_year + 1900));
    block[9] = uint8_t(local.tm_mon + 1);
    block[10] = uint8_t(local.tm_mday);
    block[11] = uint8_t(local.tm_hour);
    block[12] = uint8_t(local.tm_min);
    block[13] = uint8_t(local.tm_sec);
    return block;
}

uint64_t ItemTextLength(const uint8_t* lengths, uint32_t count)
{
    uint64_t characters = 0;
    for (uint32_t i = 0; i < count; ++i)
        characters += lengths[i];
    // Lengths of 4 and 2 give 6 characters and 12 bytes.
    return 2 * characters;
}

KsImprinterBlock CounterBlock(const ImprinterParameter& p, const uint8_t* text)
{
    return ItemBlock(p.DigitNumberDirection, p.CounterItemCode, p.CounterItemLength, KS_IMPRINTER_COUNTER_ITEMS,
                     kCounterTextAt, text);
}

KsImprinterBlock DateBlock(const ImprinterParameter& p, const uint8_t* text)
{
    return ItemBlock(p.DateTimeSeparateSymbolDirection, p.DateTimeItemCode, p.DateTimeItemLength,
                     KS_IMPRINTER_DATE_ITEMS, kDateTextAt, text);
}

KsImprinterBlock DataBlock(const uint8_t* data, uint32_t size)
{
    KsImprinterBlock block = NewImprinterBlock(size);
    if (!block.empty() && size != 0)
        std::memcpy(&block[KS_IMPRINTER_HEADER_SIZE], data, size);
    return block;
}

KsImprinterBlock ParameterBlock(const KsImprinterPositions& v)
{
    KsImprinterBlock block = NewImprinterBlock(KS_IMPRINTER_PARAMETER_SIZE - KS_IMPRINTER_HEADER_SIZE);
    if (block.empty())
        return block;
    // Five DWORDs fill bytes 7-26 and the control byte follows at 27; bytes 28-38 stay zero.
    PutBe32(&block[7], v.dwCounterStart);
    PutBe32(&block[11], v.dwCounterLength);
    PutBe32(&block[15], v.dwCounterY);
    PutBe32(&block[19], v.dwImageY);
    PutBe32(&block[23], v.dwDateY);
    block[27] = v.byCounterControl;
    return block;
}
