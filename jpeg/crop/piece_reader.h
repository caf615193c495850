// Lines of the queued pieces of a page: one piece open at a time, its lines
// asked for in order.
#ifndef KS_JPEG_PIECE_READER_H
#define KS_JPEG_PIECE_READER_H

#include <cstdint>
#include <vector>

#include "crop_types.h"
#include "line_source.h"
#include "strip_decoder.h"

class PieceReader {
public:
    PieceReader(const JPGCROP* rec, bool jpeg, int mcuHeight) : rec_(rec), jpeg_(jpeg), mcu_(mcuHeight) {}
    // Bytes of one line as the reader gives it.
    long lineBytes() const;
    long bytesPerPixel() const;
    long channelSeq() const;
    // Opens the piece that starts at page line `first`.
    long open(const JPGIMAGE* piece, long first, long* status);
    // n lines of the open piece from page line y on.
    const uint8_t* lines(long y, long n, long* msg, long* status);
    // n page lines from y on, copied together across pieces (detection pass).
    const uint8_t* pageLines(long y, long n, long* msg, long* status);

private:
    const JPGCROP* rec_;
    bool jpeg_;
    int mcu_;
    const JPGIMAGE* piece_ = nullptr;
    long first_ = 0;
    StripDecoder decoder_;
    LineSource source_;
    std::vector<uint8_t> gather_;
};

#endif
