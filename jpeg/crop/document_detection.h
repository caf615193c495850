// The detection pass of the crop engines over a whole page.
#ifndef KS_JPEG_DOCUMENT_DETECTION_H
#define KS_JPEG_DOCUMENT_DETECTION_H

#include <cstdint>
#include <functional>

#include "crop_geometry.h"

// Gives `n` lines from line y0 on (stride in *stride); null on failure with
// *msg and *status set.
using StripReader = std::function<const uint8_t*(long y0, long n, long* stride, long* msg, long* status)>;

struct DetectionInput {
    long width, height, channels, channelSeq, xRes, yRes;
};

// Sets the rectangle of g; Msg with *status.
long detectDocument(const DetectionInput& in, const StripReader& read, CropGeometry* g, long* status);

#endif
