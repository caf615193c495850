// Small helpers shared by the job-preparation steps (calibration, gamma
// and matrix sending, background lines).
#ifndef KS_PREPARE_PREPARE_SUPPORT_H
#define KS_PREPARE_PREPARE_SUPPORT_H

#include <cstdint>

#include "model/device_features.h"
#include "model/scanner.h"

struct CScannerManagerScannerItem;

inline bool HasFeature(CScanner* model, int number)
{
    return model->GetFeature(static_cast<Device_Features>(number));
}

// Out of memory: -2006 as the record's last error and the transport's
// status word, so that the device I/O reader reports it.
void PrepareOutOfMemory(CScannerManagerScannerItem* item, const char* what);
// Figures from the device that cannot be used: -2999 in the same places.
void PrepareBadDeviceData(CScannerManagerScannerItem* item, const char* what);
// A request value the step cannot serve: -2005 in the same places.
void PrepareBadRequest(CScannerManagerScannerItem* item, const char* what);

#endif
