// The tone curves of colour matching: entry i is the output level for
// input level i.
#ifndef KS_COLOR_MATCH_CURVES_H
#define KS_COLOR_MATCH_CURVES_H

#include "ks_base_types.h"

extern const BYTE kDocumentCurve[256];
extern const BYTE kPhotoCurve[256];
extern const BYTE kMixCurve[256];

#endif
