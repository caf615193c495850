/*
 * Reads the device's non-volatile record in two steps through one buffer: the header gives version
 * and size, then the whole record is read again from its first byte, header included. The checks
 * in between bound the second read's length. The outputs are written only when every step
 * succeeded.
 */
#include "interface/nvm_full_read.h"

#include <cstring>

#include "ks_status.h"
#include "log/driver_log.h"
#include "nvm/nvm_layout.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {
constexpr uint32_t kHeaderSize = 5;
constexpr uint32_t kVersionByte = 2;
constexpr uint32_t kSizeByte = 3;
}  // namespace

bool InternalReadNVMData_Full(CScannerManagerScannerItem* item, uint8_t* buffer, uint8_t* version, uint16_t* size)
{
    DbgPrintf(1, "=> InternalReadNVMData_Full");
    IoObject* io = item->pIoObject;
    std::memset(buffer, 0, KS_NVM_BUFFER_SIZE);
    bool ok = io->Read(buffer, kHeaderSize, KS_DATATYPE_NVM_RECORD);
    uint32_t recordSize = 0;
    const uint8_t deviceVersion = buffer[kVersionByte];
    if (ok && deviceVersion != 1 && deviceVersion != 2) {
        DbgPrintf(1, "FW return unknowed version.");
        // The read itself succeeded, so the code is put into the status word by hand to go with
        // the false result.
        io->SetStatusWord(-VAZU_UNKNOW_ERROR);
        ok = false;
    }
    if (ok) {
        // Version 1 holds the size in one byte, version 2 in two, high byte first: 0x01 0x20 gives
        // 288.
        recordSize = deviceVersion == 1 ? buffer[kSizeByte] : GetBe16(&buffer[kSizeByte]);
        DbgPrintf(1, "FW NVM version = %d , size = %d", deviceVersion, static_cast<int>(recordSize));
        // The record must hold its own header and fit the buffer.
        if (recordSize < kHeaderSize || recordSize > KS_NVM_BUFFER_SIZE) {
            DbgPrintf(1, "FW NVM size %u outside %u to %u", recordSize, kHeaderSize, KS_NVM_BUFFER_SIZE);
            io->SetStatusWord(-VAZU_UNKNOW_ERROR);
            ok = false;
        }
    }
    if (ok)
        ok = io->Read(buffer, recordSize, KS_DATATYPE_NVM_RECORD);
    if (ok) {
        // Every reader of the record (the first open, the job start, the
        // caller) gets it in host order, and the log shows its fields.
        SwapNvmRecord(buffer, deviceVersion);
        // Rewritten after the swap, which still takes the device's own 1 or 2.
        buffer[kVersionByte] = deviceVersion == 1 ? 100 : 200;
        LogNvmRecord(buffer, deviceVersion);
        *version = buffer[kVersionByte];
        *size = static_cast<uint16_t>(recordSize);
    }
    DbgPrintf(1, "<= InternalReadNVMData_Full ret=%d", ok ? 1 : 0);
    return ok;
}
