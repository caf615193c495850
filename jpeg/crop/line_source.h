// Input lines of a crop engine, asked for in order from the top: raw lines
// are read in place, JPEG input is decoded in bands of whole MCU rows into
// one strip buffer.
#ifndef KS_JPEG_LINE_SOURCE_H
#define KS_JPEG_LINE_SOURCE_H

#include <cstdint>

#include "strip_decoder.h"

class LineSource {
public:
    LineSource() = default;
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;
    ~LineSource();

    void useRaw(const uint8_t* data, long height, long stride);
    // Back to no input (the strip buffer is released).
    void reset();
    // The decoder must be open; lineBytes is one decoded line.
    long useJpeg(StripDecoder* decoder, long lineBytes, int mcuHeight, long* status);
    // n lines from line y on, contiguous, stride() apart; null after a failure
    // (Status set) or when y goes backwards.
    const uint8_t* lines(long y, long n, long* msg, long* status);
    long stride() const { return stride_; }

private:
    long fill(long upTo, long* status);

    const uint8_t* raw_ = nullptr;
    long height_ = 0, stride_ = 0;
    StripDecoder* dec_ = nullptr;
    uint8_t* buf_ = nullptr;
    long capLines_ = 0;
    long first_ = 0, end_ = 0;  // page lines held in the buffer
};

#endif
