/*
 * Moves whole records between callers, who use host order and version codes 100 and 200, and the
 * device, which is addressed by version 1 or 2. Reading normalises the reply to the size of its
 * version; writing converts a private copy and puts a new header in front of the payload.
 * CheckSendUserNVMData belongs before a write of caller-supplied data, since the write itself does
 * not look at the record's version byte.
 */
#include "nvm/nvm_record_io.h"

#include <algorithm>
#include <cstring>

#include "general/io_command.h"
#include "interface/nvm_full_read.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "registry/scanner_manager.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kWholeWrite = 0x85;
constexpr uint32_t kWriteBlockV1 = 134;
constexpr uint32_t kWriteBlockV2 = 263;

}  // namespace

bool ReadNvmRecordForCaller(CScannerManagerScannerItem* item, uint8_t* record, uint8_t* deviceVersion)
{
    uint8_t buffer[KS_NVM_BUFFER_SIZE];
    uint8_t version = 0;
    uint16_t size = 0;
    if (!InternalReadNVMData_Full(item, buffer, &version, &size)) {
        KeepTransportError(item);
        return false;
    }
    // Code 100 becomes device version 1; every other code is treated as version 2.
    const uint8_t device = version == KS_NVM_CALLER_V1 ? 1 : 2;
    // The caller gets exactly the record of the version, whatever size the
    // device named; the read buffer is zero beyond what the device sent.
    const uint32_t recordSize = NvmRecordSize(device);
    // Clears all 262 bytes even for a 132-byte version-1 record, so the caller's buffer must have
    // the full version-2 size.
    std::memset(record, 0, KS_NVM_RECORD_V2);
    std::memcpy(record, buffer, recordSize);
    *deviceVersion = device;
    return true;
}

bool CheckSendUserNVMData(const uint8_t* record, uint8_t deviceVersion)
{
    const uint8_t version = record[KS_NVM_VERSION];
    // The product is computed as int, so it cannot wrap to a byte: device version 3 gives 300 and
    // matches no record. Version 0 would match a zero byte here, which the next test refuses.
    if (version != 100 * deviceVersion) {
        DbgPrintf(1, " Version not match!");
        return false;
    }
    if (version != KS_NVM_CALLER_V1 && version != KS_NVM_CALLER_V2) {
        DbgPrintf(1, "Not support user version = %d", version);
        return false;
    }
    LogNvmRecord(record, deviceVersion);
    return true;
}

bool InternalWriteNVMData_Full_WithDTQ(CScannerManagerScannerItem* item, const uint8_t* record,
                                       uint8_t deviceVersion, uint16_t qualifier)
{
    DbgPrintf(1, "=> WriteNVMDataInternal");
    uint8_t device[KS_NVM_RECORD_V2];
    const uint32_t recordSize = NvmRecordSize(deviceVersion);
    std::memcpy(device, record, recordSize);
    // Swaps the copy, so the caller's record stays in host order and can be used again, as the NVM
    // test does.
    SwapNvmRecord(device, deviceVersion);
    uint8_t block[kWriteBlockV2] = {};
    PutBe16(&block[0], CScannerManager::GetCtrlID());
    block[2] = deviceVersion;
    uint32_t blockSize = 0;
    uint32_t first = 0;
    uint32_t header = 0;
    if (deviceVersion == 1) {
        blockSize = kWriteBlockV1;
        block[3] = uint8_t(kWriteBlockV1);
        header = 4;
        first = 4;
    } else {
        blockSize = kWriteBlockV2;
        PutBe16(&block[3], uint16_t(kWriteBlockV2));
        header = 5;
        first = 5;
    }
    PutBe16(&block[header], qualifier);
    // The record's own first bytes are left out because the block header replaces them. For
    // version 1, 134 - 4 - 2 = 128 bytes go out, which are record bytes 4 to 131.
    std::memcpy(&block[header + 2], &device[first], blockSize - header - 2);
    const bool ok = SendIOCommand(item, block, blockSize, kWholeWrite);
    DbgPrintf(1, "<= WriteNVMDataInternal ret=%d", ok ? 1 : 0);
    return ok;
}
