#include "job/job_model_calls.h"

#include <cstring>

#include "log/driver_log.h"
#include "model/scanner.h"
#include "model/window_descriptor.h"
#include "prepare/prepare_steps.h"
#include "registry/scanner_item.h"

void BuildJobWindow(CScannerManagerScannerItem* item, uint8_t* window)
{
    KS_WindowDataSet_VER2 w;
    std::memset(&w, 0, sizeof(w));
    item->pScanner->GetWindowDescriptor(item, &w);
    std::memcpy(window, &w, KS_JOB_WINDOW_SIZE);
}

void JobStageList(CScannerManagerScannerItem* item, uint32_t index, uint32_t* count,
                  CImageProcess_InitializeParameter** list)
{
    *count = 0;
    *list = nullptr;
    item->pScanner->GetImageProcessVariable(index, count, list);
}

void JobIRUVStageList(CScannerManagerScannerItem* item, uint32_t* count, CImageProcess_InitializeParameter** list)
{
    *count = 0;
    *list = nullptr;
    item->pScanner->GetIRUVImageProcessVariable(count, list);
}

// The device preparation steps of the job; on failure the reason is in the
// transport's status word, which the device reader reports.
bool JobSendGammaTables(CScannerManagerScannerItem* item)
{
    return DoSendGammaTable(item);
}

bool JobCalibrate(CScannerManagerScannerItem* item)
{
    return DoCalibration(item);
}

bool JobSendColourMatrix(CScannerManagerScannerItem* item)
{
    return DoSendYCCMatrix(item);
}

bool JobScanBackground(CScannerManagerScannerItem* item)
{
    return ScanBackgroundToBuffer(item);
}

bool JobReadBackground(CScannerManagerScannerItem* item)
{
    return GetBackgroundToBuffer(item);
}

// The padding colours come from the background lines when there are any;
// without them the chains keep their defaults, so the result is not needed.
void JobCountPaddingValues(CScannerManagerScannerItem* item)
{
    CountingPaddingValues(item);
}
