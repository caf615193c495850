// KSRequestImageInfo: the page just read, as the per-page reader kept it.
#include <cstring>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_job.h"
#include "log/driver_log.h"
#include "records/scan_mode_table.h"
#include "registry/memory_manager.h"
#include "registry/scanner_item.h"

namespace {

// Builds the page record from the reader's LastPage and hands it over through *record. When
// *record is null, a record is allocated from pMemManager and its pointer stored there. Otherwise
// the caller's buffer is overwritten whole, so it must have room for an IMAGEINFORMATION_VER200; a
// Size already in it is not read.
long FillImageInfo(CScannerManagerScannerItem* item, void** record)
{
    if (record == nullptr)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    // A missing memory manager and a failed allocation both leave null here, so the one test below
    // covers both.
    if (*record == nullptr) {
        *record = pMemManager != nullptr ? pMemManager->NewMem(sizeof(IMAGEINFORMATION_VER200)) : nullptr;
        if (*record == nullptr)
            return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
    }
    // Filled as a zeroed local and copied in one go, so any field not set below reaches the caller
    // as 0 instead of old buffer contents.
    IMAGEINFORMATION_VER200 info;
    std::memset(&info, 0, sizeof(info));
    info.Version = 200;
    info.Size = sizeof(info);
    const KsLastPageInformation& page = item->Reader.LastPage;
    info.Width = page.dwWidth;
    info.Height = page.dwHeight;
    info.ImageSize = page.dwImageSize;
    info.BytesPerLine = page.dwBytesPerLine;
    info.JPEGDRI = page.wJPEGDRI;
    // The mode lookup is made only for a nonzero device mode bit; without one ScanMode is 0.
    info.ScanMode = page.dwDeviceModeBit != 0 ? KsScanModeFromDeviceModeBit(page.dwDeviceModeBit) : 0;
    std::memcpy(*record, &info, sizeof(info));
    DbgPrintf(1, "======= version = %i =======", info.Version);
    DbgPrintf(1, "ImageInformation.Width       = %i", static_cast<int>(info.Width));
    DbgPrintf(1, "ImageInformation.Height      = %i", static_cast<int>(info.Height));
    DbgPrintf(1, "ImageInformation.ImageSize   = %i", static_cast<int>(info.ImageSize));
    DbgPrintf(1, "ImageInformation.BytesPerLine= %i", static_cast<int>(info.BytesPerLine));
    DbgPrintf(1, "ImageInformation.ScanMode    = %i", static_cast<int>(info.ScanMode));
    DbgPrintf(1, "ImageInformation.JPEGDRI     = %i", info.JPEGDRI);
    return 0;
}

}  // namespace

extern "C" long KSRequestImageInfo(DWORD, DWORD* HDevice, void** Record)
{
    DbgPrintf(1, "=> KSRequestImageInfo -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item == nullptr ? KS_NEG(VAZU_NOT_FOUND_SCANNER) : FillImageInfo(item, Record);
    DbgPrintf(1, "<= KSRequestImageInfo ret=%d", static_cast<int>(ret));
    return ret;
}
