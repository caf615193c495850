// The launcher keys of the feature sheets.
#ifndef KS_SIM_FEATURE_SHEET_OPTIONS_H
#define KS_SIM_FEATURE_SHEET_OPTIONS_H

#include <string>

#include "pages/feature_sheet.h"

namespace emu::zod {

// Takes `key` into `features` when it is one of the feature-sheet keys;
// false when it is not. Throws std::invalid_argument on a bad value.
bool takeFeatureKey(const std::string& key, const std::string& value, SheetFeatures* features);
// Their lines for --help.
std::string featureKeysHelp();

}  // namespace emu::zod

#endif
