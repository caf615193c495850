// Appending one stage to a model's stage list, and the values the stage
// builders share.
#ifndef KS_STAGE_LIST_APPEND_H
#define KS_STAGE_LIST_APPEND_H

#include <cstdint>

#include "image/chain/image_process_stage_ids.h"
#include "model/stage_list.h"
#include "model/stage_parameter_block.h"

struct SCANPARAMETER_UNION;
struct CScannerManagerScannerItem;
class CScanner;

// Grey weights of the colour-to-grey stages.
constexpr double KS_GREY_WEIGHT_R = 0.212671;
constexpr double KS_GREY_WEIGHT_G = 0.71516;
constexpr double KS_GREY_WEIGHT_B = 0.072169;

// Appends when the list has room (it never needs more than eight).
void AppendStage(KsStageList& list, uint32_t stageId, void* record);
void ClearStageList(KsStageList& list);

// The colour-to-grey record of the application's request.
void FillColorToGray(CImageProcess_Parameter_ColorToGray& r, const SCANPARAMETER_UNION& a);
// The YCC weights of the device record (0.299, 0.587, 0.114 without one).
void YccWeights(const CScannerManagerScannerItem* item, double out[3]);
// 20 for the one-bit modes, otherwise 19 or 20 by the quality mode.
uint32_t ScaleStageId(uint32_t deviceMode, uint8_t qualityMode);

// The device's halftone patterns: count and pattern number of an index,
// taken only from the inquiry bytes the device sent.
struct KsHalftonePatterns {
    uint32_t count;
    uint8_t patternFor(uint8_t ditherIndex) const;
    const uint8_t* list;  // the count's byte, or null
    uint32_t available;   // pattern bytes the device sent after the count
};
KsHalftonePatterns DeviceHalftonePatterns(const uint8_t* inquiry, uint32_t inquiryLength);

// The one-bit step from grey 8: line art or halftone by the application's
// mode. `limitByCount` applies the pattern-count limit n.
void AppendOneBitStage(KsStageList& list, KsStageRecords& r, const SCANPARAMETER_UNION& a, uint32_t appMode,
                       bool driverHalftone, const KsHalftonePatterns& patterns, bool limitByCount);

#endif
