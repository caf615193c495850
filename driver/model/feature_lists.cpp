/*
 * Defines one zero-terminated array of feature numbers per model class, which the traits rows of
 * the models point to. Models with equal lists share a macro but still get an array each. The
 * header must be included here: its extern declarations give these const arrays external linkage,
 * which they would not have on their own.
 */
#include "model/feature_lists.h"

// The cast is needed because many of the numbers have no enumerator. The enum has int as its fixed
// underlying type, so it can hold them all the same.
#define F(n) static_cast<Device_Features>(n)

const Device_Features KA50Features[] = {F(8), F(10), F(12), F(19), F(36), F(37), F(48), F(59), F(60), F(0)};
// KA50Features plus 9, 61 and 62.
const Device_Features KD10Features[] = {F(8),  F(9),  F(10), F(12), F(19), F(36), F(37),
                                        F(48), F(59), F(60), F(61), F(62), F(0)};
// Differs from KA50Features by having 9 and 61 and lacking 59.
const Device_Features KB40Features[] = {F(8), F(9), F(10), F(12), F(19), F(36), F(37), F(48), F(60), F(61), F(0)};
// KA50Features plus 9 and 27.
const Device_Features KA50_MarwickColorDropFeatures[] = {F(8),  F(9),  F(10), F(12), F(19), F(36),
                                                         F(37), F(48), F(27), F(59), F(60), F(0)};
// KA50Features plus 69.
const Device_Features KB10_OneStackOfPaperPerJobFeatures[] = {F(8),  F(10), F(12), F(19), F(36), F(37),
                                                              F(48), F(59), F(60), F(69), F(0)};

// The lists of the feeder models with device JPEG are equal.
#define KS_KA20L_LIST F(9), F(8), F(19), F(12), F(60), F(10), F(25), F(29), F(15), F(61), F(67), F(64), F(65), F(28), F(0)
// A change to the macro reaches all ten arrays below; a model that has to differ needs a list
// written out for it.
const Device_Features KA20LFeatures[] = {KS_KA20L_LIST};
const Device_Features KA20_DPI200with300X200Features[] = {KS_KA20L_LIST};
const Device_Features KA20_DPI300with300X200Features[] = {KS_KA20L_LIST};
const Device_Features KA60Features[] = {KS_KA20L_LIST};
const Device_Features KA60_DPI200with300X300Features[] = {KS_KA20L_LIST};
const Device_Features KC20LFeatures[] = {KS_KA20L_LIST};
const Device_Features KF10LFeatures[] = {KS_KA20L_LIST};
const Device_Features KF10_DPI300with200X200LFeatures[] = {KS_KA20L_LIST};
const Device_Features KD20LFeatures[] = {KS_KA20L_LIST};
const Device_Features KA10Features[] = {KS_KA20L_LIST};
#undef KS_KA20L_LIST

// The shared feeder list above without 65, the device JPEG number.
const Device_Features KE10Features[] = {F(9),  F(8),  F(19), F(12), F(60), F(10), F(25),
                                        F(29), F(15), F(61), F(67), F(64), F(28), F(0)};
#define KS_KA30_LIST F(9), F(8), F(19), F(38), F(12), F(60), F(10), F(25), F(29), F(61), F(67), F(28), F(63), F(15), F(0)
// Against the KA20L list this one has 38 and 63 and lacks 64 and 65.
const Device_Features KA30Features[] = {KS_KA30_LIST};
const Device_Features KB20Features[] = {KS_KA30_LIST};
#undef KS_KA30_LIST
// The KA20L list plus 30 and 59; KC10Features below adds just 30.
const Device_Features KA40Features[] = {F(9),  F(8),  F(19), F(12), F(60), F(10), F(25), F(29), F(15),
                                        F(30), F(61), F(59), F(67), F(64), F(65), F(28), F(0)};
const Device_Features KC10Features[] = {F(9),  F(8),  F(19), F(12), F(60), F(10), F(25), F(29),
                                        F(15), F(30), F(61), F(67), F(64), F(65), F(28), F(0)};
#define KS_KA11_LIST F(8), F(9), F(10), F(12), F(19), F(36), F(37), F(48), F(59), F(60), F(67), F(68), F(61), F(0)
// Compared with KD10Features, 67 and 68 take the place of 62.
const Device_Features KA11Features[] = {KS_KA11_LIST};
const Device_Features KE20Features[] = {KS_KA11_LIST};
#undef KS_KA11_LIST

#undef F
