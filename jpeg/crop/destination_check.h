// At the most detailed log levels the crop driver writes over the part of a
// caller's destination buffer it is about to fill before it fills it, so
// that a buffer too small for the result shows at once (under a memory
// checker) instead of somewhere later. A macro, so that the log line names
// the function that fills the buffer.
#ifndef KS_JPEG_DESTINATION_CHECK_H
#define KS_JPEG_DESTINATION_CHECK_H

#include <cstring>

#include "../runtime/debug_log.h"
#include "crop_types.h"

#define JPGCROP_CHECK_DESTINATION(dest, bytes)                       \
    do {                                                             \
        if (jpg::logWanted(JPG_LV(9))) {                             \
            JLOG(jpgcrop::kSrc, 9, "Check if pDes buffer was valid.\n"); \
            std::memset((dest), 0, (bytes));                         \
        }                                                            \
    } while (0)

#endif
