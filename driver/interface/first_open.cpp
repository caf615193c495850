/*
 * Prepares a device on its first open and later releases its imprinter. InternalInitializeScanner
 * holds the transport's IO lock around the whole sequence. The inquiry is read first and handed to
 * the model; its flag bytes then decide which further exchanges take place. The first step to fail
 * stops the rest, and its error goes to the item's last error, from the transport's status word
 * or, when memory runs out, directly.
 */
#include "interface/first_open.h"

#include <atomic>
#include <cstring>
#include <new>

#include "interface/gamma_store.h"
#include "interface/nvm_full_read.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/device_hooks.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

// Inquiry bytes and bits the first open looks at.
constexpr uint32_t kNvmFlagsByte = 89;
constexpr uint8_t kNvmWholeReadBit = 0x10;
constexpr uint32_t kImprinterByte = 97;
constexpr uint8_t kImprinterBit = 0x04;
constexpr uint32_t kGammaByte = 120;
constexpr uint32_t kDateTimeByte = 125;
constexpr uint8_t kDateTimeBit = 0x04;
constexpr uint32_t kDateTimeBlockSize = 32;

std::atomic<KsClockFunction> g_clock{nullptr};

time_t Now()
{
    // Loaded once into a local, so a clock change on another thread cannot turn the pointer null
    // between the test and the call.
    KsClockFunction clock = g_clock.load();
    return clock != nullptr ? clock() : time(nullptr);
}

// A status word of 0 carries no code and leaves an earlier last error in place.
void FailFromTransport(CScannerManagerScannerItem* item)
{
    const int32_t status = item->pIoObject->GetStatusWord();
    if (status != 0)
        item->LastStatus.LastError = status;
}

bool ReadInquiry(CScannerManagerScannerItem* item, uint8_t* inquiry, uint8_t* eat)
{
    IoObject* io = item->pIoObject;
    if (io->Inquiry(inquiry, KS_INQUIRY_DATA_SIZE, eat, KS_EAT_MAX_SIZE))
        return true;
    // Only models with this feature get a second try, and just one.
    if (!item->pScanner->GetFeature(KS_FEATURE_RETRY_INQUIRY))
        return false;
    return io->Inquiry(inquiry, KS_INQUIRY_DATA_SIZE, eat, KS_EAT_MAX_SIZE);
}

bool SendDateAndTime(IoObject* io)
{
    const time_t now = Now();
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    localtime_r(&now, &local);
    uint8_t block[kDateTimeBlockSize] = {};
    block[2] = 1;
    block[3] = kDateTimeBlockSize;
    // The values go out as struct tm counts them, years from 1900 and months from 0: March 2024 is
    // sent as 124 and 2.
    PutBe16(&block[4], static_cast<uint16_t>(local.tm_year));
    PutBe16(&block[6], static_cast<uint16_t>(local.tm_mon));
    PutBe16(&block[8], static_cast<uint16_t>(local.tm_mday));
    PutBe16(&block[10], static_cast<uint16_t>(local.tm_hour));
    PutBe16(&block[12], static_cast<uint16_t>(local.tm_min));
    PutBe16(&block[14], static_cast<uint16_t>(local.tm_sec));
    return io->Send(block, sizeof(block), KS_DATATYPE_DATE_TIME);
}

bool HasDeviceImageProcessing(const uint8_t* inquiry)
{
    // Byte 101 counts only from 4 up, so its two lowest bits alone do not raise the flag.
    return inquiry[98] != 0 || inquiry[99] != 0 || inquiry[100] != 0 || inquiry[101] > 3;
}

bool ReadNonVolatileRecord(CScannerManagerScannerItem* item)
{
    uint8_t buffer[KS_NVM_BUFFER_SIZE];
    uint8_t version = 0;
    uint16_t size = 0;
    if (!InternalReadNVMData_Full(item, buffer, &version, &size))
        return false;
    item->pScanner->SetNVMData(buffer, version, size);
    return true;
}

// The steps between the lock bracket; false with the last error set.
bool RunFirstOpenSteps(CScannerManagerScannerItem* item)
{
    IoObject* io = item->pIoObject;
    CScanner* model = item->pScanner;
    // The trailing parentheses zero the buffer, so bytes the transport does not fill read as clear
    // flags below.
    uint8_t* inquiry = new (std::nothrow) uint8_t[KS_INQUIRY_DATA_SIZE]();
    if (inquiry == nullptr) {
        item->LastStatus.LastError = -VAZU_ALLOCATE_MEMORY_FAILED;
        return false;
    }
    uint8_t eat[KS_EAT_MAX_SIZE] = {};
    bool ok = ReadInquiry(item, inquiry, eat);
    if (ok && !model->SetInquiryData(inquiry, eat)) {
        // The model refused the data although the transfer worked, so the code is put in the
        // status word, where FailFromTransport picks it up.
        io->SetStatusWord(-VAZU_UNKNOW_ERROR);
        ok = false;
    }
    if (ok && (inquiry[kDateTimeByte] & kDateTimeBit) != 0)
        ok = SendDateAndTime(io);
    if (ok && HasDeviceImageProcessing(inquiry)) {
        DbgPrintf(1, "Support ASIC do image processing.");
        item->byDeviceImageProcess = 1;
    }
    if (ok && (inquiry[kNvmFlagsByte] & kNvmWholeReadBit) != 0)
        ok = ReadNonVolatileRecord(item);
    if (!ok) {
        FailFromTransport(item);
        delete[] inquiry;
        return false;
    }
    // Reached only when the exchanges so far succeeded; an earlier failure leaves the last sent
    // parameters and the gamma store as they were.
    std::memset(static_cast<void*>(&item->LastSentScanParameter), 0, sizeof(item->LastSentScanParameter));
    if (!ResetGammaStore(item, inquiry[kGammaByte])) {
        item->LastStatus.LastError = -VAZU_ALLOCATE_MEMORY_FAILED;
        ok = false;
    }
    if (ok && (inquiry[kImprinterByte] & kImprinterBit) != 0 && !ProbeImprinter(item)) {
        FailFromTransport(item);
        ok = false;
    }
    delete[] inquiry;
    return ok;
}

}  // namespace

void SetFirstOpenClock(KsClockFunction clock)
{
    g_clock.store(clock);
}

bool InternalInitializeScanner(CScannerManagerScannerItem* item)
{
    IoObject* io = item->pIoObject;
    if (!io->IoLockStart()) {
        FailFromTransport(item);
        return false;
    }
    const bool ok = RunFirstOpenSteps(item);
    io->IoLockEnd();
    return ok;
}

bool InternalTerminateScanner(CScannerManagerScannerItem* item)
{
    // Without an imprinter there is nothing to release, so the call succeeds without touching the
    // lock.
    if (item->pImprinter == nullptr)
        return true;
    IoObject* io = item->pIoObject;
    if (!io->IoLockStart()) {
        FailFromTransport(item);
        return false;
    }
    ReleaseImprinter(item);
    // Clearing the pointer makes a repeated call a no-op. When the lock fails the pointer stays,
    // so a later call can still release the imprinter.
    item->pImprinter = nullptr;
    io->IoLockEnd();
    return true;
}
