#include "output_conversion.h"

SANE_Status ConvertOutputImage(Kestova_Scanner*) { return SANE_STATUS_UNSUPPORTED; }
SANE_Status ServeSecondSplitHalf(Kestova_Scanner*) { return SANE_STATUS_UNSUPPORTED; }
