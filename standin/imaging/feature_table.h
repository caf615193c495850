// Which processing features this stand-in image library really serves; the
// supported-functions mask is built from this table, so the backend offers
// only options whose work the library can do.
#ifndef KS_IMAGING_FEATURE_TABLE_H
#define KS_IMAGING_FEATURE_TABLE_H

#include <cstddef>
#include <cstdint>

struct ImagingFeature {
  uint32_t bit;
  const char* function;  // the exported function that does the work
  bool served;
};

const ImagingFeature* ImagingFeatures(size_t* count);
uint32_t SupportedFunctionsMask();

#endif
