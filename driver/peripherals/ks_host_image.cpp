// KSSendImageInfo, KSStartSend, KSSendImageData and KSStopSend: describe
// and collect a host image in the per-device record. Nothing is sent here;
// the next job start in host-image mode sends both.
#include <algorithm>
#include <cstring>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_peripherals.h"
#include "log/driver_log.h"
#include "peripherals/host_image_info.h"
#include "peripherals/host_image_store.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kMaxImageMode = 5;

void LogDescription(const SENDIMAGEINFORMATION_VER200& info)
{
    DbgPrintf(1, "======= Union version = %i =======", info.Version);
    DbgPrintf(1, "AP.ImageInfo.Size         = %i", info.Size);
    DbgPrintf(1, "AP.ImageInfo.ImageMode    = %i", static_cast<int>(info.ImageMode));
    DbgPrintf(1, "AP.ImageInfo.ImageWidth   = %i", static_cast<int>(info.ImageWidth));
    DbgPrintf(1, "AP.ImageInfo.ImageHeight  = %i", static_cast<int>(info.ImageHeight));
    DbgPrintf(1, "AP.ImageInfo.BitsPerPixel = %i", info.BitsPerPixel);
}

// Checks run in the order null, version, image mode, image size. The first one that fails returns
// the parameter error and leaves the description already held in the device record as it was.
long DescribeImage(CScannerManagerScannerItem* item, const void* record)
{
    if (record == nullptr)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    SENDIMAGEINFORMATION_VER200 info;
    // Copied into a typed local, so the untyped pointer needs no particular alignment. All 36
    // bytes must be readable, even for a version that is refused below.
    std::memcpy(&info, record, sizeof(info));
    DbgPrintf(1, "======= User Send Image Info version = %i =======", info.Version);
    // The caller's Size is not trusted to describe its memory: the record is
    // 36 bytes whatever it says.
    DbgDump(1, record, std::min<DWORD>(info.Size, sizeof(info)));
    if (info.Version != KS_RECORD_VERSION_200) {
        DbgPrintf(1, "Not support version = %d", info.Version);
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    LogDescription(info);
    // Mode 5 is the last one accepted, 6 the first one refused.
    if (info.ImageMode > kMaxImageMode) {
        DbgPrintf(1, " APParam.ImageMode %d is not support.", static_cast<int>(info.ImageMode));
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    // Built in a local first, so that a failed build does not touch byHostImageInfo, which
    // SendPendingHostImage sends at the job start.
    uint8_t block[KS_HOST_IMAGE_BLOCK_SIZE];
    if (!BuildHostImageInfoBlock(info, block)) {
        DbgPrintf(1, " APParam image size does not fit 32 bits.");
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    std::memcpy(item->byHostImageInfo, block, sizeof(block));
    return 0;
}

}  // namespace

// Stores the description only. The image bytes come through KSSendImageData, and neither call
// compares their amount with the described size, so the caller has to keep the two in step.
extern "C" long KSSendImageInfo(DWORD, DWORD* HDevice, void* Record)
{
    DbgPrintf(1, "=> KSSendImageInfoHWProcess -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : DescribeImage(item, Record);
    DbgPrintf(1, "<= KSSendImageInfoHWProcess ret=%d", static_cast<int>(ret));
    return ret;
}

// Begins a new image by dropping the stored bytes; without this, new pieces would be joined to the
// earlier image. The information block is left alone, so KSSendImageInfo may come before or after
// this call.
extern "C" long KSStartSend(DWORD, DWORD* HDevice)
{
    DbgPrintf(1, "=> KSStartSend -------> HDevice = %d", TraceHandle(HDevice));
    long ret = 0;
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    if (item == nullptr)
        ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    else
        ReleaseHostImage(item);
    DbgPrintf(1, "<= KSStartSend ret=%d", static_cast<int>(ret));
    return ret;
}

// Adds one piece behind those already stored, so pieces must arrive in image order. Size 0
// succeeds even with a null Data and changes nothing.
extern "C" long KSSendImageData(DWORD, DWORD* HDevice, BYTE* Data, DWORD Size)
{
    DbgPrintf(1, "=> KSSendImageData -------> HDevice = %d", TraceHandle(HDevice));
    DbgPrintf(1, "  size = %d", static_cast<int>(Size));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : AppendHostImage(item, Data, Size);
    DbgPrintf(1, "<= KSSendImageData ret=%d", static_cast<int>(ret));
    return ret;
}

// Only confirms that the handle is known. The bytes stay in the record for the next host-image
// job, and a later KSSendImageData would still append to them.
extern "C" long KSStopSend(DWORD, DWORD* HDevice)
{
    DbgPrintf(1, "=> KSStopSend -------> HDevice = %d", TraceHandle(HDevice));
    const long ret = FindDeviceRecord(HDevice) == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : 0;
    DbgPrintf(1, "<= KSStopSend ret=%d", static_cast<int>(ret));
    return ret;
}
