// The strip crop engine: the page queued under a crop id, one output strip
// per call.
#ifndef KS_JPEG_STRIP_CROP_ENGINE_H
#define KS_JPEG_STRIP_CROP_ENGINE_H

#include "crop_types.h"

long JPGKSJpegCropStrip(long lNumThreads, long lDoCrop, long lDoFixedSizeCrop, long lDoInputJpeg,
                        JPGCROP* pJPGCrop, long lDoOutputJpeg, int nRequestedStripHeight, long lQuality,
                        void** pDes, unsigned long* pulJpegSizeDes, long lDesRGBChannelSeq,
                        const long* plDesImagePadVal, long* plDesStripHeight, long* plDesWidth, long* plDesHeight,
                        long* plDesBytesPerLine, long* pStatus);

#endif
