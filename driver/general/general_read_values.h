// Helpers and handlers of the readable tags.
#ifndef KS_GENERAL_READ_VALUES_H
#define KS_GENERAL_READ_VALUES_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "general/general_read_tags.h"

// Replaces whatever the vector held with the raw bytes of `v`, so T must be trivially copyable. A
// uint16_t of 0x0102 becomes 02 01 on a little-endian host.
template <typename T>
void PutHostValue(std::vector<uint8_t>& value, T v)
{
    value.resize(sizeof(T));
    std::memcpy(value.data(), &v, sizeof(T));
}

// These first five handlers answer from stored data and return true on every path.
bool ReadOverscan(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadQuantisation(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadHuffman(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadInquiryFlag(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadLongPageTable(const KsReadRequest& r, std::vector<uint8_t>& value);
// From here on the handlers may read from the device and can fail. Down to ReadSettingRecords, a
// closed gate still succeeds, with a zero or empty value.
bool ReadPanelWord(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadPanelByte(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadSettingBlock(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadSettingRecord(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadSettingRecords(const KsReadRequest& r, std::vector<uint8_t>& value);
// From here on a closed gate refuses the call with a parameter error.
bool ReadLogSize(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadLogData(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadSensorWords(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadImprinterWord(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadImprinterCount(const KsReadRequest& r, std::vector<uint8_t>& value);
bool ReadExtendedValue(const KsReadRequest& r, std::vector<uint8_t>& value);

#endif
