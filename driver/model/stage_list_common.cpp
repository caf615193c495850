// Pieces shared by the stage-list builders.
#include <cstring>

#include "model/scanner.h"
#include "model/stage_list_append.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"

namespace {

constexpr uint32_t kHalftoneListOffset = 66;
constexpr uint32_t kDriverHalftonePatterns = 5;
constexpr uint8_t kPatternLimit = 16;
constexpr uint8_t kLineArtThreshold = 128;
constexpr double kDefaultYcc[3] = {0.299, 0.587, 0.114};

bool IsOneBitMode(uint32_t mode)
{
    return mode == 0 || mode == 1 || mode == 3 || mode == 5;
}

}  // namespace

// Stores the pointer and does not copy the record, so the record must outlive the list and may
// still be changed after the call. On a full list the stage is dropped without any sign to the
// caller.
void AppendStage(KsStageList& list, uint32_t stageId, void* record)
{
    if (list.dwCount >= KS_STAGE_LIST_MAX)
        return;
    list.Entries[list.dwCount].dwStageId = stageId;
    list.Entries[list.dwCount].pParameter = record;
    ++list.dwCount;
}

void ClearStageList(KsStageList& list)
{
    std::memset(&list, 0, sizeof(list));
}

void FillColorToGray(CImageProcess_Parameter_ColorToGray& r, const SCANPARAMETER_UNION& a)
{
    r.Pixel = a.PixelNum;
    r.ColorFilter = a.ColorFilter;
    r.CofficientR = KS_GREY_WEIGHT_R;
    r.CofficientG = KS_GREY_WEIGHT_G;
    r.CofficientB = KS_GREY_WEIGHT_B;
}

void YccWeights(const CScannerManagerScannerItem* item, double out[3])
{
    const double* from = item != nullptr ? item->dGreyWeight : kDefaultYcc;
    for (int i = 0; i < 3; ++i)
        out[i] = from[i];
}

// The quality mode counts only for the other modes: mode 4 with quality 1 gives the bilinear
// stage, while mode 1 gives the nearest one at any quality.
uint32_t ScaleStageId(uint32_t deviceMode, uint8_t qualityMode)
{
    if (IsOneBitMode(deviceMode) || qualityMode == 0)
        return KS_STAGE_NEAREST_SCALE;
    return KS_STAGE_BILINEAR_SCALE;
}

uint8_t KsHalftonePatterns::patternFor(uint8_t ditherIndex) const
{
    // Index k names the byte k after the list's offset (the count is byte 0).
    if (list == nullptr || ditherIndex > available)
        return 0;
    return list[ditherIndex];
}

KsHalftonePatterns DeviceHalftonePatterns(const uint8_t* inquiry, uint32_t inquiryLength)
{
    KsHalftonePatterns p{0, nullptr, 0};
    // Both bytes of the big-endian offset must have arrived, so at least 68 inquiry bytes are
    // needed. A shorter inquiry, or an offset past its end, gives a count of 0 and a null list.
    if (inquiryLength < kHalftoneListOffset + 2)
        return p;
    const uint32_t offset = GetBe16(&inquiry[kHalftoneListOffset]);
    if (offset >= inquiryLength)
        return p;
    p.count = inquiry[offset];
    p.list = &inquiry[offset];
    // Leaves out the count byte itself: an offset of 100 in 110 received bytes leaves 9 pattern
    // bytes, so 9 is the highest index patternFor will read.
    p.available = inquiryLength - offset - 1;
    return p;
}

// Expects grey 8 lines as input and appends one stage at most. Mode 0 becomes line art and mode 1
// halftone, both only at one bit per pixel; any other combination leaves the list as it was.
void AppendOneBitStage(KsStageList& list, KsStageRecords& r, const SCANPARAMETER_UNION& a, uint32_t appMode,
                       bool driverHalftone, const KsHalftonePatterns& patterns, bool limitByCount)
{
    if (appMode == 2 || a.BitsPerPixel == 8)
        return;
    if (appMode == 0 && a.BitsPerPixel == 1) {
        r.lineart.Pixel = a.PixelNum;
        r.lineart.bThreshold = kLineArtThreshold;
        AppendStage(list, KS_STAGE_G8_TO_LINEART, &r.lineart);
        return;
    }
    if (appMode != 1 || a.BitsPerPixel != 1)
        return;
    const uint32_t count = driverHalftone ? kDriverHalftonePatterns : patterns.count;
    if (limitByCount && a.DitherIndex > count)
        return;
    uint8_t index = 0;
    if (driverHalftone) {
        // The application counts patterns from 1 and the driver's tables count from 0, so
        // DitherIndex 1 to 5 selects table 0 to 4.
        index = uint8_t(a.DitherIndex - 1);
    } else {
        // Device patterns are named by the number stored in the inquiry list, not by their
        // position. A number of 16 or more falls back to table 0.
        index = patterns.patternFor(a.DitherIndex);
        if (index >= kPatternLimit)
            index = 0;
    }
    r.halftone.Pixel = a.PixelNum;
    r.halftone.blCustomHalftoneTable = 0;
    r.halftone.bTableIndex = index;
    AppendStage(list, KS_STAGE_G8_TO_HALFTONE, &r.halftone);
}
