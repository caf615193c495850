// What every export shares: the visibility of the name, the log source, the
// entry and exit lines and the memory probe.
#ifndef KS_JPEG_EXPORT_FRAME_H
#define KS_JPEG_EXPORT_FRAME_H

#include "../runtime/debug_log.h"
#include "../runtime/memory.h"

#define KS_JPEG_EXPORT extern "C" __attribute__((visibility("default")))

namespace jpg {
constexpr const char* kInterfaceSrc = "./Interface.cpp";
constexpr const char* kVersionText = "1.2.160.0";
}  // namespace jpg

// Crop-state reset of the crop driver, when the crop driver is part of the
// build.
void jpgPVReset(unsigned char* pbyCropId, long all) __attribute__((weak, visibility("hidden")));

#endif
