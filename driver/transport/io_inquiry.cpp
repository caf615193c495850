// INQUIRY: a five-byte header that states the data length, then the data
// from the start. The extended ability table is located through an offset in
// the data; every offset is checked against the bytes actually received.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "ks_status.h"
#include "log/driver_log.h"
#include "transport/io_object.h"

namespace {

constexpr uint32_t kEatFlagByte = 125;
constexpr uint8_t kEatPresentBit = 0x80;
constexpr uint32_t kEatOffsetByte = 126;

// Copies the extended ability table when the data announce one and its
// offset and length lie inside the received bytes; otherwise leaves the
// table zero.
void CopyExtendedAbilityTable(const uint8_t* data, uint32_t received, uint8_t* table, uint16_t tableSize)
{
    if (table == nullptr || tableSize == 0)
        return;
    std::memset(table, 0, tableSize);
    if (received < kEatOffsetByte + 2 || (data[kEatFlagByte] & kEatPresentBit) == 0)
        return;
    const uint32_t offset = GetBe16(&data[kEatOffsetByte]);
    if (offset + 2 > received) {
        DbgPrintf(1, "Inquiry extend ability table offset %u outside %u bytes", offset, received);
        return;
    }
    // The table's own first two bytes, low byte first, bound the copy.
    const uint32_t declared = uint32_t(data[offset]) | (uint32_t(data[offset + 1]) << 8);
    const uint32_t count =
        std::min<uint32_t>({declared, tableSize, KS_EAT_MAX_SIZE, received - offset});
    std::memcpy(table, &data[offset], count);
    DbgPrintf(1, "Dump Inquiry extend ability table");
    DbgDump(1, table, count);
}

}  // namespace

bool IoObject::Inquiry(uint8_t* buffer, uint32_t size, uint8_t* table, uint16_t tableSize)
{
    return Inquiry(buffer, size, table, tableSize, 0);
}

bool IoObject::Inquiry(uint8_t* buffer, uint32_t size, uint8_t* table, uint16_t tableSize, uint8_t page)
{
    DbgPrintf(2, "=>IoObject::Inquiry()");
    if (buffer == nullptr || size <= 4) {
        SetStatusWord(-VAZU_PARAMETER_CHECK_ERROR);
        DbgPrintf(2, "<=IoObject::Inquiry() Ret=%d", 0);
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    std::memset(buffer, 0, size);
    uint8_t* block = m_byCommand[KS_CMD_INQUIRY];
    block[4] = page;
    PutBe16(&block[9], uint16_t(KS_INQUIRY_HEADER_SIZE));
    bool ok = Exchange(KS_CMD_INQUIRY, buffer, KS_INQUIRY_HEADER_SIZE, 0);
    uint32_t received = 0;
    if (ok) {
        const uint32_t length = GetBe16(&buffer[3]);
        // Ask for exactly what will be read, so that a device with more data
        // than the buffer holds does not leave bytes in the pipe.
        received = std::min(size, length);
        if (received < KS_INQUIRY_HEADER_SIZE) {
            DbgPrintf(1, "Inquiry data length %u shorter than its header", length);
            SetStatusWord(-VAZU_UNKNOW_ERROR);
            ok = false;
        }
    }
    if (ok) {
        PutBe16(&block[9], uint16_t(received));
        ok = Exchange(KS_CMD_INQUIRY, buffer, received, 0);
    }
    if (ok) {
        DbgPrintf(1, "Dump Inquiry  --  Version = %d", buffer[2]);
        DbgDump(1, buffer, received);
        CopyExtendedAbilityTable(buffer, received, table, tableSize);
    } else if (table != nullptr && tableSize > 0) {
        std::memset(table, 0, tableSize);
    }
    DbgPrintf(2, "<=IoObject::Inquiry() Ret=%d", ok ? 1 : 0);
    return ok;
}
