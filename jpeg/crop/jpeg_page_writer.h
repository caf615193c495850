// Builds one JFIF from output parts of at most 128 lines: each part is
// encoded as a JFIF of its own and stitched behind the parts before it.
#ifndef KS_JPEG_PAGE_WRITER_H
#define KS_JPEG_PAGE_WRITER_H

#include <cstdint>

#include "crop_quality.h"
#include "jfif_writer.h"

struct PageWriterSetup {
    void** pDes;          // caller buffer in *pDes, or null to allocate
    long width, height;   // of the JFIF being built
    long bytesPerPixel;   // 1, 3 or 4
    long channelSeq;      // of the lines handed in
    long xRes, yRes;
    long qualityByte;
    CropQuality quality;
};

class JpegPageWriter {
public:
    JpegPageWriter() = default;
    JpegPageWriter(const JpegPageWriter&) = delete;
    JpegPageWriter& operator=(const JpegPageWriter&) = delete;
    ~JpegPageWriter();

    long begin(const PageWriterSetup& s, long* status);
    // Encodes `lines` lines, `stride` bytes apart, and appends them.
    long addPart(const uint8_t* src, long lines, long stride, long* status);
    // Writes the page header; *size receives the JFIF size.
    long finish(unsigned long* size, long* status);
    // After a failure: a result buffer allocated here is released and *pDes
    // cleared (keepResult leaves it to the caller).
    void abandon(bool keepResult);

private:
    long encodePart(const uint8_t* src, long lines, long stride, const uint8_t** jfif, unsigned long* size,
                    void** toFree, long* status);
    long append(const uint8_t* jfif, unsigned long size, long* status);
    bool grow(uint64_t atLeast);

    PageWriterSetup s_{};
    JFIF rec_{};
    bool own_ = false;
    uint8_t* strip_ = nullptr;      // the encoded-strip buffer (own codec)
    uint64_t stripCap_ = 0;
    bool begun_ = false;
    bool useLib_ = false;
};

#endif
