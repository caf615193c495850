#include "job/job_model_calls.h"

#include <cstring>

#include "log/driver_log.h"
#include "model/scanner.h"
#include "model/window_descriptor.h"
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

// Gamma, calibration, colour-matrix and background sending belong to the
// calibration and gamma parts of the job engine; until they are in place
// the device keeps its own tables and the job goes on without them.
bool JobSendGammaTables(CScannerManagerScannerItem*)
{
    return true;
}

bool JobCalibrate(CScannerManagerScannerItem*)
{
    return true;
}

bool JobSendColourMatrix(CScannerManagerScannerItem*)
{
    return true;
}

bool JobScanBackground(CScannerManagerScannerItem*)
{
    return true;
}

bool JobReadBackground(CScannerManagerScannerItem*)
{
    return true;
}

void JobCountPaddingValues(CScannerManagerScannerItem*)
{
}
