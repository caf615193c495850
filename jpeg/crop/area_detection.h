// Finding the document inside a scanned page: content counters per column
// and per line, then the first and end index of each counter array.
#ifndef KS_JPEG_AREA_DETECTION_H
#define KS_JPEG_AREA_DETECTION_H

#include <cstdint>
#include <vector>

int jpgPositionHistogram(const uint8_t* strip, long bitsPerSample, long channels, long channelSeq, long width,
                         long pageHeight, long bytesPerLine, long xRes, long yRes, long y0, long lines, long t,
                         int32_t* columns, int32_t* rows, int32_t* background);
int jpgGetPosition(const int32_t* counters, long n, long t, long threshold, long minSpan, long* first, long* end);

// The counter block of one page with its zero guards.
class DetectionCounters {
public:
    bool allocate(long width, long height);
    int32_t* columns() { return block_.data() + 16; }
    int32_t* rows() { return block_.data() + 16 + width_ + 32; }
    int32_t* background() { return block_.data() + 16 + width_ + 32 + height_ + 32; }

private:
    std::vector<int32_t> block_;
    long width_ = 0, height_ = 0;
};

// Window half-width t and density factor u by vertical resolution.
void detectionConstants(long yRes, long* t, double* u);

#endif
