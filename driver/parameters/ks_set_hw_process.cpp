// KSSetHWProcess: the per-side settings of the device's own image
// processing, stored outside a job and only compared during one.
#include <algorithm>
#include <cstring>

#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "parameters/scan_parameter_log.h"
#include "registry/scanner_item.h"

namespace {

constexpr DWORD kHighestSide = 2;
constexpr int kRequestedFlag = 0;
constexpr int kDeformationFlag = 1;

// Settings that turn the device's processing on (margins and padding
// colours do not).
bool TurnsProcessingOn(const HWIMAGEPROCPARAMETER_UNION& p)
{
    // The fields are simply OR-ed together, so a single non-zero setting is enough and its value
    // does not matter.
    const uint32_t any = p.AutoColor | p.BlurLevel | p.SharpenLevel | p.RemoveBG | p.BlankDetect | p.Hori_MagSwitch |
                         p.Ver_MagSwitch | p.WatermarkSwitch | p.ImageMode | p.AutoOrientation | p.CropDeskew |
                         p.Rotate | p.ImageWidthResize | p.ImageHeightResize | p.EraseVerticalLine | p.Descreen |
                         p.ColorMatrix | p.CropCarrierSheetMode;
    return any != 0;
}

// Settings that may change the image's geometry.
bool MayDeform(const HWIMAGEPROCPARAMETER_UNION& p)
{
    return (p.AutoColor | p.AutoOrientation | p.CropDeskew | p.Rotate | p.ImageWidthResize | p.ImageHeightResize) !=
           0;
}

// Compares the whole record byte by byte, so a difference in a field such as a margin or padding
// colour counts as well, not just one in the processing switches.
bool DiffersFromSlot(CScanner* model, const HWIMAGEPROCPARAMETER_UNION& p, int slot)
{
    HWIMAGEPROCPARAMETER_UNION stored;
    model->GetAPHWImageProcParm(&stored, slot);
    return std::memcmp(&stored, &p, sizeof(stored)) != 0;
}

// Side 1 is held in slot 0 and side 2 in slot 1; side 0 means both. Side 2, for instance, is
// compared with slot 1 alone. The outcome is only logged: the stored settings stay as they are.
void CompareDuringJob(CScanner* model, const HWIMAGEPROCPARAMETER_UNION& p, DWORD side)
{
    bool differs = false;
    if (side == 0 || side == 1)
        differs = differs || DiffersFromSlot(model, p, 0);
    if (side == 0 || side == 2)
        differs = differs || DiffersFromSlot(model, p, 1);
    if (differs)
        DbgPrintf(1, "WARNING: AP transfer different HW image process parameter, we afread it will make error in the "
                     "next steps.");
    else
        DbgPrintf(1, "AP transfer same HW image process parameter, we bypass it");
}

// Runs only outside a job. The side is passed on unchanged, 0 to 2, and not as the slot number
// that the comparison uses.
void Store(CScanner* model, const HWIMAGEPROCPARAMETER_UNION& p, DWORD side)
{
    DbgPrintf(1, TurnsProcessingOn(p) ? " Turn on HW image process" : " Turn off HW image process");
    // Set for a record that turns everything off too: the flag tells that settings were given, not
    // that processing is on.
    model->HWProcessFlag(kRequestedFlag) = 1;
    model->SetAPHWImageProcParm(&p, int(side));
    if (MayDeform(p)) {
        DbgPrintf(1, " May cause image deformed");
        model->HWProcessFlag(kDeformationFlag) = 1;
    }
}

// Refuses a side above 2, a device without its own image processing and a null record before the
// record is read. The order matters, since the copies below read from the record at once.
long SetHWProcess(CScannerManagerScannerItem* item, const HWIMAGEPROCPARAMETER_VER200* record, DWORD side)
{
    if (side > kHighestSide || !item->byDeviceImageProcess || record == nullptr)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    WORD version = 0;
    WORD size = 0;
    std::memcpy(&version, record, sizeof(version));
    // The second WORD of the record is the caller's own size. It only limits the dump, and the
    // minimum keeps a size such as 60000 from reading past the record type.
    std::memcpy(&size, reinterpret_cast<const uint8_t*>(record) + 2, sizeof(size));
    DbgPrintf(1, "======= User set HW process parameter version = %i =======", version);
    DbgDump(1, record, std::min<DWORD>(size, sizeof(HWIMAGEPROCPARAMETER_VER200)));
    HWIMAGEPROCPARAMETER_UNION p;
    // The dump comes before this conversion so that a record refused here still shows up in the
    // log.
    if (!TransToUnionHWImageProcParm(&p, record))
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    LogHWImageProcParameter(p);
    // A job returns 0 whether or not the settings match, so a caller learns of ignored settings
    // only from the log.
    if (item->dwJobActive)
        CompareDuringJob(item->pScanner, p, side);
    else
        Store(item->pScanner, p, side);
    return 0;
}

}  // namespace

extern "C" long KSSetHWProcess(DWORD, DWORD* HDevice, HWIMAGEPROCPARAMETER_VER200* Parameter, DWORD Side)
{
    DbgPrintf(1, "=> KSSetHWProcess -------> HDevice = %d", TraceHandle(HDevice));
    DbgPrintf(1, " Side=%d", static_cast<int>(Side));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    const long ret = item != nullptr ? SetHWProcess(item, Parameter, Side) : KS_NEG(VAZU_NOT_FOUND_SCANNER);
    DbgPrintf(1, "<= KSSetHWProcess ret=%d", static_cast<int>(ret));
    return ret;
}
