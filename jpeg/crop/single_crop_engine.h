// The single-image crop engine: one whole page in, the asked page out.
#ifndef KS_JPEG_SINGLE_CROP_ENGINE_H
#define KS_JPEG_SINGLE_CROP_ENGINE_H

// Crops one page in a single call, reading plDesWidth, plDesHeight and plDesBytesPerLine as the
// canvas when lDoFixedSizeCrop is set and writing the result's size back through them; raw output
// allocates pDes[0] if it is null.
long JPGKSJpegCrop(long lNumThreads, long lDoCrop, long lDoFixedSizeCrop, long lDoInputJpeg, const void* pSrc,
                   unsigned long ulJpegSizeSrc, long lBitsPerPixel, long lChannelSeq, long lSrcWidth,
                   long lSrcHeight, long lSrcBytesPerLine, long lXResolution, long lYResolution,
                   long lDoOutputJpeg, long lQuality, void** pDes, unsigned long* pulJpegSizeDes,
                   long lDesRGBChannelSeq, const long* plDesImagePadVal, long* plDesWidth, long* plDesHeight,
                   long* plDesBytesPerLine, long* pStatus);

#endif
