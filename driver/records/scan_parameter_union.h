// The driver's own copies of the caller's scan request and hardware
// image-processing settings: the same bytes field for field, so fields are
// reached directly (p.ScanMode). The caller's record is copied only when it
// carries version 200; its Size field is neither checked nor corrected.
#ifndef KS_RECORDS_SCAN_PARAMETER_UNION_H
#define KS_RECORDS_SCAN_PARAMETER_UNION_H

#include "ksapi_records.h"

struct SCANPARAMETER_UNION : SCANPARAMETER_VER200 {
};

struct HWIMAGEPROCPARAMETER_UNION : HWIMAGEPROCPARAMETER_VER200 {
};

static_assert(sizeof(SCANPARAMETER_UNION) == 116, "scan request copy is 116 bytes");
static_assert(sizeof(HWIMAGEPROCPARAMETER_UNION) == 132, "image-processing copy is 132 bytes");

// Copy 116 bytes and return 1 when the source's first WORD is 200; otherwise
// log "Not support version = %d" and return 0, leaving the destination as it
// was. The caller then fails with -2005.
int TransToUnionScanParameter(SCANPARAMETER_UNION* destination, const void* source);
// The same for the 132-byte hardware image-processing record.
int TransToUnionHWImageProcParm(HWIMAGEPROCPARAMETER_UNION* destination, const void* source);

#endif
