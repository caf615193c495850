// The feature lists of the model classes, each ended by 0.
#ifndef KS_FEATURE_LISTS_H
#define KS_FEATURE_LISTS_H

#include "model/device_features.h"

// Declares the feature arrays for the code that builds the model traits. The bounds are left open,
// so sizeof can't give a length here and a reader has to walk each array until it meets
// KS_FEATURE_LIST_END.
extern const Device_Features KA50Features[];
extern const Device_Features KD10Features[];
extern const Device_Features KB40Features[];
extern const Device_Features KA50_MarwickColorDropFeatures[];
extern const Device_Features KB10_OneStackOfPaperPerJobFeatures[];
extern const Device_Features KA20LFeatures[];
// Holds the same numbers as KA20LFeatures but is an array of its own, so this class can be given
// other features without a change to its traits row.
extern const Device_Features KA20_DPI200with300X200Features[];
extern const Device_Features KA20_DPI300with300X200Features[];
extern const Device_Features KA60Features[];
extern const Device_Features KA60_DPI200with300X300Features[];
extern const Device_Features KC20LFeatures[];
extern const Device_Features KF10LFeatures[];
extern const Device_Features KF10_DPI300with200X200LFeatures[];
extern const Device_Features KD20LFeatures[];
extern const Device_Features KA10Features[];
extern const Device_Features KE10Features[];
extern const Device_Features KA30Features[];
extern const Device_Features KB20Features[];
extern const Device_Features KA40Features[];
extern const Device_Features KC10Features[];
extern const Device_Features KA11Features[];
extern const Device_Features KE20Features[];

#endif
