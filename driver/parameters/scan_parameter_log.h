// The field log of a scan request and of a hardware image-processing record.
#ifndef KS_SCAN_PARAMETER_LOG_H
#define KS_SCAN_PARAMETER_LOG_H

struct SCANPARAMETER_UNION;
struct HWIMAGEPROCPARAMETER_UNION;

void LogScanParameter(const SCANPARAMETER_UNION& p);
void LogHWImageProcParameter(const HWIMAGEPROCPARAMETER_UNION& p);

#endif
