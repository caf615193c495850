/*
 * Turns the caller's data for one writable tag into the byte block that goes to the device. Each
 * builder starts from a zero-filled block whose byte 2 is a form number, then lays the payload
 * behind the header, putting some numeric fields into big-endian order. Three helpers write the
 * recurring headers and differ in the width of the length field; a few builders write a header
 * without a length. The builders share no state and leave the caller's data untouched.
 */
#include "general/general_write_blocks.h"

#include <cstring>

#include "general/setting_record.h"
#include "transport/command_block.h"

namespace {

constexpr uint16_t kLargeFormLength = 512;
constexpr uint32_t kRecordOffset = 5;
constexpr uint16_t kLargeFormFirstId = 4001;
constexpr uint16_t kLargeFormLastId = 4100;
constexpr uint32_t kLargeFormMarker = 281;
// Counted from the start of the caller's data; behind the five-byte header it lands at 5 + 276 =
// 281, the same spot as kLargeFormMarker.
constexpr uint32_t kLargeWordAt = 276;

uint16_t HostWord(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t HostDword(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Bytes 0 and 1 zero, byte 2 = 1, byte 3 = the block length.
void ShortHeader(std::vector<uint8_t>& block, uint32_t size)
{
    block.assign(size, 0);
    block[2] = 1;
    block[3] = uint8_t(size);
}

// Byte 2 = 1, bytes 3 to 6 the block length.
void LongHeader(std::vector<uint8_t>& block, uint32_t size)
{
    block.assign(size, 0);
    block[2] = 1;
    PutBe32(&block[3], size);
}

// Byte 2 = `form`, bytes 3 and 4 the block length.
void WordHeader(std::vector<uint8_t>& block, uint32_t size, uint8_t form)
{
    block.assign(size, 0);
    block[2] = form;
    PutBe16(&block[3], uint16_t(size));
}

}  // namespace

void BuildSettingBlock(const uint8_t* data, uint32_t, std::vector<uint8_t>& block)
{
    ShortHeader(block, 20);
    std::memcpy(&block[4], data, 16);
    PutBe32(&block[4], HostDword(data));
}

void BuildSettingWord(const uint8_t* data, uint32_t, std::vector<uint8_t>& block)
{
    ShortHeader(block, 6);
    PutBe16(&block[4], HostWord(data));
}

// An id from 4001 to 4100 inclusive picks the 512-byte form 2; any other gives 5 + 260 = 265 bytes
// in form 1. The id is read before ConvertSettingRecord swaps it, and only the block's copy is
// swapped.
void BuildSettingRecordBlock(const uint8_t* data, uint32_t, std::vector<uint8_t>& block)
{
    const uint16_t id = HostWord(data);
    const bool large = id >= kLargeFormFirstId && id <= kLargeFormLastId;
    if (large)
        WordHeader(block, kLargeFormLength, 2);
    else
        WordHeader(block, kRecordOffset + KS_SETTING_RECORD_SIZE, 1);
    std::memcpy(&block[kRecordOffset], data, KS_SETTING_RECORD_SIZE);
    ConvertSettingRecord(&block[kRecordOffset]);
    if (large)
        PutBe16(&block[kLargeFormMarker], 1);
}

// The second data byte is the entry count and sets the size: 3 entries give 8 * 3 + 9 = 33 bytes,
// 24 of them entries.
void BuildEntryList(const uint8_t* data, uint32_t, std::vector<uint8_t>& block)
{
    const uint32_t entries = data[1];
    block.assign(8 * entries + 9, 0);
    block[2] = 1;
    block[7] = data[0];
    block[8] = data[1];
    std::memcpy(&block[9], data + 2, 8 * entries);
}

void BuildPanelText(const uint8_t* data, uint32_t, std::vector<uint8_t>& block)
{
    block.assign(12, 0);
    block[2] = 1;
    std::memcpy(&block[3], data, 9);
}

void BuildPanelByte(const uint8_t* data, uint32_t, std::vector<uint8_t>& block)
{
    block.assign(4, 0);
    block[2] = 1;
    block[3] = data[0];
}

void BuildLogBlock(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block)
{
    LongHeader(block, length + 7);
    std::memcpy(&block[7], data, length);
    // Overwrites the first two copied bytes with the same two exchanged; the rest of the data goes
    // out as given.
    block[7] = data[1];
    block[8] = data[0];
}

void BuildShortBlock(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block)
{
    ShortHeader(block, length + 4);
    // An empty payload leaves a bare four-byte header, with no byte at index 4 to address.
    if (length > 0)
        std::memcpy(&block[4], data, length);
}

void BuildSensorWord(const uint8_t* data, uint32_t, std::vector<uint8_t>& block)
{
    ShortHeader(block, 6);
    block[4] = data[1];
    block[5] = data[0];
}

// Unlike in BuildSensorWord, the two bytes keep the caller's order.
void BuildImprinterWord(const uint8_t* data, uint32_t, std::vector<uint8_t>& block)
{
    LongHeader(block, 9);
    block[7] = data[0];
    block[8] = data[1];
}

void BuildExtendedValue(const uint8_t* data, uint32_t, std::vector<uint8_t>& block)
{
    ShortHeader(block, 8);
    std::memcpy(&block[4], data, 4);
}

void BuildLargeSettingBlock(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block)
{
    WordHeader(block, kLargeFormLength, 2);
    std::memcpy(&block[kRecordOffset], data, length);
    // The leading setting record is converted; the WORD at 276 travels
    // big-endian as well.
    ConvertSettingRecord(&block[kRecordOffset]);
    PutBe16(&block[kRecordOffset + kLargeWordAt], HostWord(data + kLargeWordAt));
}
