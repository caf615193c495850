// Start of the stand-in image library: the JPEG library's start, and the
// supported-functions mask of this library instead of the JPEG library's.
#include "feature_table.h"
#include "imaging_interface.h"
#include "ks_jpeg.h"

extern "C" {

__attribute__((visibility("default"))) long InitializeLibEx(char* unused, uint32_t* supported_functions) {
  const long msg = InitializeLib(unused);
  if (supported_functions) *supported_functions = SupportedFunctionsMask();
  return msg;
}

__attribute__((visibility("default"))) long InitializeLibEx2(char* unused, void*, void*, void*,
                                                             uint32_t* supported_functions) {
  return InitializeLibEx(unused, supported_functions);
}
}
