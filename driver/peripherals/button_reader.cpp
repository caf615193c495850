#include "peripherals/button_reader.h"

#include <cstring>

#include "ks_status.h"
#include "log/driver_log.h"
#include "peripherals/device_inquiry.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

constexpr uint32_t kButtonModeByte = 125;
constexpr uint8_t kBulkButtonBit = 0x20;
constexpr uint16_t kButtonBlockType = 0x00A1;
constexpr uint32_t kButtonBlockSize = 20;
constexpr uint32_t kBlockVersionAt = 2;
constexpr uint32_t kStateAt = 4;        // press state, five indexes, function number
constexpr uint32_t kStateBytes = 7;
// The network link's report has one byte more than the USB report; the
// record has room for it at offset 11.
constexpr uint32_t kReportBytes = 8;

void LogBlock(const uint8_t* block)
{
    DbgPrintf(2, "pButtonStatus->PressStatus: %x", block[4]);
    for (int i = 0; i < 5; ++i)
        DbgPrintf(2, "pButtonStatus->ButtonIndex[%d]: %d", i, block[5 + i]);
    DbgPrintf(2, "pButtonStatus->FuncNum: %d", block[10]);
}

}  // namespace

bool UsesBulkButtonMode(const CScannerManagerScannerItem* item)
{
    return (DeviceInquiryByte(item, kButtonModeByte) & kBulkButtonBit) != 0;
}

bool ReadButtonsBulk(CScannerManagerScannerItem* item, READBUTTONINDEX_VER200* record)
{
    IoObject* io = item->pIoObject;
    if (!io->IoLockStart())
        return false;
    DbgPrintf(2, "bulk read button status");
    uint8_t block[kButtonBlockSize] = {};
    const bool ok = io->Read(block, kButtonBlockSize, kButtonBlockType);
    if (ok) {
        LogBlock(block);
        record->Version = block[kBlockVersionAt];
        std::memcpy(reinterpret_cast<uint8_t*>(record) + kStateAt, block + kStateAt, kStateBytes);
    }
    io->IoLockEnd();
    return ok;
}

bool ReadButtonsInterrupt(CScannerManagerScannerItem* item, READBUTTONINDEX_VER200* record)
{
    IoObject* io = item->pIoObject;
    DbgPrintf(2, "interrupt read button status");
    // No lock bracket clears the status word on this path, and a transport
    // may fail here without setting it: start from a clean word so that an
    // older command's code (or 0) is never reported for this read.
    io->SetStatusWord(0);
    uint8_t report[kReportBytes];
    std::memcpy(report, reinterpret_cast<uint8_t*>(record) + kStateAt, kReportBytes);
    if (!io->GetButtonStatus(report)) {
        if (io->GetStatusWord() == 0)
            io->SetStatusWord(KS_NEG(VAZU_SYSTEM_ERROR));
        return false;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(record) + kStateAt, report, kReportBytes);
    record->Version = KS_RECORD_VERSION_200;
    return true;
}
