// Whether the attached device can serve the scan request the application
// stored in its model: mode, method, resolutions, pixel boundary, line
// count, eject direction and the sizes and filter the job relies on.
#ifndef KS_SCAN_PARAMETER_CHECK_H
#define KS_SCAN_PARAMETER_CHECK_H

struct CScannerManagerScannerItem;
class CScanner;
struct SCANPARAMETER_UNION;

// 1 when the model's stored request is accepted, 0 after the log line
// "Check Scan Parameter error = %s". Nothing is written.
int CheckScanParameter(CScannerManagerScannerItem* item);

// The message of the first check the request fails, or null.
const char* FindScanParameterError(CScanner& model, const SCANPARAMETER_UNION& request);

#endif
