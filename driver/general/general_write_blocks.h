// Builders of the device blocks the writable tags send.
#ifndef KS_GENERAL_WRITE_BLOCKS_H
#define KS_GENERAL_WRITE_BLOCKS_H

#include <cstdint>
#include <vector>

// Each builds the block from the caller's `length` bytes; the gate table
// has already checked the length.
typedef void (*KsBlockBuilder)(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);

// Reads 16 bytes whatever `length` says; only the leading DWORD is reordered.
void BuildSettingBlock(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);     // 16395
void BuildSettingWord(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);      // 16396
// Needs 260 readable bytes, the full setting record.
void BuildSettingRecordBlock(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);  // 16397
// Needs 2 + 8 * n readable bytes, n being the second data byte.
void BuildEntryList(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);        // 16398
void BuildPanelText(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);        // 16399
void BuildPanelByte(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);        // 16400
// Needs at least two bytes, since the first two are exchanged.
void BuildLogBlock(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);         // 16401
// Accepts zero bytes; the one-byte length field in the header covers at most 251.
void BuildShortBlock(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);       // 16402
void BuildSensorWord(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);       // 16403
void BuildImprinterWord(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);    // 16405
void BuildExtendedValue(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);    // 16406
// `length` must lie between 278, so that the WORD at 276 can be read, and 507, the room behind the
// five-byte header of the 512-byte block.
void BuildLargeSettingBlock(const uint8_t* data, uint32_t length, std::vector<uint8_t>& block);  // 16407

#endif
