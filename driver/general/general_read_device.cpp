// Readable tags that are exchanged with the device, each gated by a bit of
// the inquiry data or the extended ability table.
#include <new>

#include "general/general_read_values.h"
#include "general/io_command.h"
#include "general/setting_record.h"
#include "ks_status.h"
#include "os/ks_byte_order.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"

namespace {

constexpr uint32_t kRecordsHeader = 7;
constexpr uint32_t kLogHeader = 7;
constexpr uint32_t kLogMinimum = 9;     // the two DWORDs at 8 and 12 and the first WORD need them
constexpr uint32_t kLogMaximum = 128;   // the value area of the caller
// Keeps value plus header within 0x100000 bytes, so the later 32-bit sum cannot overflow.
constexpr uint64_t kRecordsMaximum = 0x100000 - kRecordsHeader;

bool Refuse(const KsReadRequest& r)
{
    r.item->LastStatus.LastError = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    return false;
}

// Sizes the block before reading into it, so handlers may index up to `length` once this returns
// true. A failed allocation becomes a last error here instead of an exception reaching the caller.
bool ReadBlock(const KsReadRequest& r, std::vector<uint8_t>& block, uint32_t length, uint16_t dataType)
{
    try {
        block.assign(length, 0);
    } catch (const std::bad_alloc&) {
        r.item->LastStatus.LastError = KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
        return false;
    }
    return ReadIOCommand(r.item, block.data(), length, dataType);
}

// Both bits must be set; the log size and log data reads share this gate.
bool LogGate(const KsReadRequest& r)
{
    return r.inquiry.Bit(97, 3) && r.inquiry.Bit(120, 2);
}

}  // namespace

// A closed gate is no error here: the value is 0 and the call succeeds. Otherwise bytes 4 and 5
// hold the number, high byte first, so 01 02 reads as 258.
bool ReadPanelWord(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    uint16_t result = 0;
    if (r.inquiry.Bit(96, 6)) {
        std::vector<uint8_t> reply;
        if (!ReadBlock(r, reply, 7, 0x9D))
            return false;
        result = GetBe16(&reply[4]);
    }
    PutHostValue(value, result);
    return true;
}

// Reads the same 7-byte block as ReadPanelWord but takes its last byte, under a gate bit of its
// own.
bool ReadPanelByte(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    uint8_t result = 0;
    if (r.inquiry.Bit(96, 5)) {
        std::vector<uint8_t> reply;
        if (!ReadBlock(r, reply, 7, 0x9D))
            return false;
        result = reply[6];
    }
    PutHostValue(value, result);
    return true;
}

bool ReadSettingBlock(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    value.clear();
    // An empty value with success makes the caller see only zeros.
    if (!r.inquiry.Bit(96, 4))
        return true;
    std::vector<uint8_t> reply;
    if (!ReadBlock(r, reply, 20, 0xE0))
        return false;
    value.assign(reply.begin() + 4, reply.begin() + 20);
    // After the 4 header bytes are dropped, only the DWORD at 0 and the WORD at 4 change byte
    // order; the other 10 bytes stay as received.
    DeviceToHostDWORDPtr(&value[0]);
    DeviceToHostWORDPtr(&value[4]);
    return true;
}

bool ReadSettingRecord(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    value.clear();
    if (!r.inquiry.Bit(96, 4))
        return true;
    std::vector<uint8_t> reply;
    if (!ReadBlock(r, reply, 265, 0xE1))
        return false;
    // The record follows a 5-byte header and is converted to host order in the copy.
    value.assign(reply.begin() + 5, reply.begin() + 5 + KS_SETTING_RECORD_SIZE);
    ConvertSettingRecord(value.data());
    return true;
}

bool ReadSettingRecords(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    value.clear();
    // A length that is zero or no whole number of records succeeds with an empty value, without
    // asking the device.
    if (!r.inquiry.Bit(96, 4) || r.length % KS_SETTING_RECORD_SIZE != 0 || r.length == 0)
        return true;
    // Must precede the narrowing to 32 bits, which would otherwise drop high bits of the length.
    if (r.length > kRecordsMaximum)
        return Refuse(r);
    const uint32_t length = uint32_t(r.length);
    std::vector<uint8_t> reply;
    if (!ReadBlock(r, reply, length + kRecordsHeader, 0xE2))
        return false;
    // Steps from record to record behind the 7-byte header. The length is a multiple of the record
    // size, so the last one ends exactly at the end of the reply.
    for (uint32_t at = kRecordsHeader; at < length + kRecordsHeader; at += KS_SETTING_RECORD_SIZE)
        ConvertSettingRecord(&reply[at]);
    value.assign(reply.begin() + kRecordsHeader, reply.end());
    return true;
}

bool ReadLogSize(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    if (!LogGate(r))
        return Refuse(r);
    std::vector<uint8_t> reply;
    if (!ReadBlock(r, reply, 7, 0xF0))
        return false;
    // The device's total counts the 7 header bytes, which the caller's size leaves out: 135 is
    // returned as 128.
    PutHostValue(value, uint32_t(GetBe32(&reply[3]) - kLogHeader));
    return true;
}

bool ReadLogData(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    if (!LogGate(r))
        return Refuse(r);
    // Fewer than 9 bytes would wrap the WORD count; more than 128 overrun
    // the caller's value area.
    if (r.length < kLogMinimum || r.length > kLogMaximum)
        return Refuse(r);
    const uint32_t length = uint32_t(r.length);
    std::vector<uint8_t> reply;
    if (!ReadBlock(r, reply, length + kLogHeader, 0xF0))
        return false;
    // At the minimum length of 9 the reply has 16 bytes, so the DWORD at 12 just fits.
    DeviceToHostDWORDPtr(&reply[8]);
    DeviceToHostDWORDPtr(&reply[12]);
    // From reply offset 16, which is 9 bytes into the value, each 3-byte entry starts with a WORD.
    // A length of 128 gives 119 / 3 = 39 entries; the last WORD is at 130 and ends inside the
    // 135-byte reply.
    const uint32_t words = (length - 9) / 3;
    for (uint32_t i = 0; i < words; ++i)
        DeviceToHostWORDPtr(&reply[16 + 3 * i]);
    value.assign(reply.begin() + kLogHeader, reply.end());
    return true;
}

bool ReadSensorWords(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    // Unlike the panel and setting reads, a missing ability fails the call instead of reading as
    // zeros.
    if (!r.inquiry.Bit(120, 3))
        return Refuse(r);
    std::vector<uint8_t> reply;
    if (!ReadBlock(r, reply, 32, 0xD5))
        return false;
    value.assign(reply.begin() + 4, reply.end());
    // The 32-byte reply less its 4-byte header leaves 28 bytes, exactly these 14 WORDs.
    for (uint32_t i = 0; i < 14; ++i)
        DeviceToHostWORDPtr(&value[2 * i]);
    return true;
}

bool ReadImprinterWord(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    if (!r.inquiry.Bit(97, 2))
        return Refuse(r);
    std::vector<uint8_t> reply;
    if (!ReadBlock(r, reply, 9, 0x20F))
        return false;
    value.assign(reply.begin() + 7, reply.begin() + 9);
    return true;
}

bool ReadImprinterCount(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    if (!r.inquiry.Bit(97, 2))
        return Refuse(r);
    std::vector<uint8_t> reply;
    if (!ReadBlock(r, reply, 11, 0x210))
        return false;
    // The count is the last 4 of the 11 bytes, high byte first.
    PutHostValue(value, GetBe32(&reply[7]));
    return true;
}

bool ReadExtendedValue(const KsReadRequest& r, std::vector<uint8_t>& value)
{
    // Mask 0x20 is bit 5 of table byte 6, the same gate that the write table sets for tag 16406.
    if ((r.eat[6] & 0x20) == 0)
        return Refuse(r);
    std::vector<uint8_t> reply;
    if (!ReadBlock(r, reply, 8, 0x9E))
        return false;
    value.assign(reply.begin() + 4, reply.begin() + 8);
    return true;
}
