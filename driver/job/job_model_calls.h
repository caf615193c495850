// The job engine's calls into the model layer and into the device
// preparation steps (gamma, calibration, colour matrix, background lines)
// in one place, so that each is easy to wire to its owner's code.
#ifndef KS_JOB_JOB_MODEL_CALLS_H
#define KS_JOB_JOB_MODEL_CALLS_H

#include <cstdint>

struct CScannerManagerScannerItem;
struct CImageProcess_InitializeParameter;

constexpr uint32_t KS_JOB_WINDOW_SIZE = 96;

// The 96-byte window of the current device request.
void BuildJobWindow(CScannerManagerScannerItem* item, uint8_t* window);
// The image-stage list of a side (0 front, 1 rear) or of the IR/UV chain.
void JobStageList(CScannerManagerScannerItem* item, uint32_t index, uint32_t* count,
                  CImageProcess_InitializeParameter** list);
void JobIRUVStageList(CScannerManagerScannerItem* item, uint32_t* count, CImageProcess_InitializeParameter** list);

// Device preparation of the device reader; false leaves the reason in the
// transport's status word.
bool JobSendGammaTables(CScannerManagerScannerItem* item);
bool JobCalibrate(CScannerManagerScannerItem* item);
bool JobSendColourMatrix(CScannerManagerScannerItem* item);
bool JobScanBackground(CScannerManagerScannerItem* item);
bool JobReadBackground(CScannerManagerScannerItem* item);
void JobCountPaddingValues(CScannerManagerScannerItem* item);

#endif
