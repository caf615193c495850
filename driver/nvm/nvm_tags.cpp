/*
 * Reads and writes single NVM values, with a table giving the device width and byte order of each
 * tag. Both directions check the tag against the device's version, then exchange a four-byte
 * header followed by the value. Conversion happens after the reply is copied out, or on the
 * outgoing block before it is sent, so callers see host order only.
 */
#include "nvm/nvm_tags.h"

#include <cstring>

#include "general/io_command.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "os/ks_byte_order.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kHeader = 4;
// The transfer type is this base plus tag - 1: tag 1 uses 0x100 and tag 22 uses 0x115.
constexpr uint16_t kFirstTagType = 0x100;
// Twice the six bytes that tag 3 has on the device; the caller gets the remaining six as zeros.
constexpr uint32_t kTag3ReadSize = 12;

enum class Order { AsIs, Word, Dword, ThreeWords };

// Indexed by tag - 1, so the order of the rows is the tag numbering. No length may exceed
// KS_NVM_TAG_VALUE_MAX, which sizes the transfer buffers.
struct TagRow {
    uint8_t length;  // bytes of the value on the device
    Order order;
};

// Tags 1 to 22.
const TagRow kTags[KS_NVM_HIGHEST_TAG] = {
    {16, Order::AsIs},  {16, Order::AsIs},  {6, Order::ThreeWords}, {4, Order::Dword}, {4, Order::Dword},
    {2, Order::Word},   {2, Order::Word},   {1, Order::AsIs},       {1, Order::AsIs},  {4, Order::Dword},
    {4, Order::Dword},  {4, Order::Dword},  {4, Order::Dword},      {4, Order::Dword}, {4, Order::Dword},
    {2, Order::Word},   {4, Order::Dword},  {4, Order::Dword},      {4, Order::Dword}, {1, Order::AsIs},
    {4, Order::Dword},  {1, Order::AsIs},
};

// Value types 1 to 6 and the bytes they carry.
const uint8_t kValueTypeBytes[] = {1, 2, 4, 16, 24, 6};

void Swap(uint8_t* value, Order order)
{
    switch (order) {
    case Order::Word:
        DeviceToHostWORDPtr(value);
        break;
    case Order::Dword:
        DeviceToHostDWORDPtr(value);
        break;
    case Order::ThreeWords:
        // Each WORD is swapped on its own, so the three keep their sequence.
        for (int i = 0; i < 3; ++i)
            DeviceToHostWORDPtr(value + 2 * i);
        break;
    case Order::AsIs:
        break;
    }
}

// Records the error in the device's status itself, because these functions have no code parameter
// to return it in. The constant false lets callers refuse in one statement.
bool Refuse(CScannerManagerScannerItem* item, const char* message)
{
    DbgPrintf(1, "%s", message);
    item->LastStatus.LastError = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    return false;
}

bool TagOfDevice(CScannerManagerScannerItem* item, uint32_t tag)
{
    // Tags 11 to 22 need a version-2 device; tags up to 10 pass without asking for the version.
    if (tag > KS_NVM_HIGHEST_V1_TAG && item->pScanner->GetNVMVersion() != 2)
        return Refuse(item, "Not support version 2 tag.");
    return true;
}

}  // namespace

uint32_t NvmTagReadSize(uint32_t tag)
{
    if (tag < 1 || tag > KS_NVM_HIGHEST_TAG)
        return 0;
    return tag == 3 ? kTag3ReadSize : kTags[tag - 1].length;
}

bool InternalReadNVMData_Tag(CScannerManagerScannerItem* item, uint32_t tag, uint8_t* value, uint32_t* size)
{
    *size = 0;
    if (!TagOfDevice(item, tag))
        return false;
    // A number that is no tag counts as success with size 0, and the value buffer is left
    // untouched. The write refuses the same number.
    if (tag < 1 || tag > KS_NVM_HIGHEST_TAG)
        return true;
    const TagRow& row = kTags[tag - 1];
    uint8_t reply[kHeader + KS_NVM_TAG_VALUE_MAX] = {};
    if (!ReadIOCommand(item, reply, kHeader + row.length, uint16_t(kFirstTagType + tag - 1)))
        return false;
    // Clears the whole buffer first, so that a short value is followed by zeros and not by the
    // caller's old bytes.
    std::memset(value, 0, KS_NVM_TAG_VALUE_MAX);
    std::memcpy(value, reply + kHeader, row.length);
    Swap(value, row.order);
    *size = NvmTagReadSize(tag);
    return true;
}

bool InternalWriteNVMData_Tag(CScannerManagerScannerItem* item, uint32_t tag, uint32_t valueType,
                              const uint8_t* data)
{
    if (!TagOfDevice(item, tag))
        return false;
    if (tag < 1 || tag > KS_NVM_HIGHEST_TAG)
        return Refuse(item, "Unknow Tag.");
    // The table has one-byte entries, so sizeof is also the number of value types. Tag 3, for
    // instance, takes type 6, the six-byte one.
    if (valueType < 1 || valueType > sizeof(kValueTypeBytes))
        return Refuse(item, "Unknow Type.");
    const TagRow& row = kTags[tag - 1];
    // The conversion follows the tag; a value type of another width would
    // send or swap bytes that are not the caller's value.
    if (kValueTypeBytes[valueType - 1] != row.length || data == nullptr)
        return Refuse(item, "Value type does not match the tag.");
    uint8_t block[kHeader + KS_NVM_TAG_VALUE_MAX] = {};
    block[2] = 1;
    block[3] = row.length;
    std::memcpy(block + kHeader, data, row.length);
    // Converts inside the block, leaving the caller's const data as it was.
    Swap(block + kHeader, row.order);
    return SendIOCommand(item, block, kHeader + row.length, uint16_t(kFirstTagType + tag - 1));
}
