// Joins strip JFIFs of one page into one JFIF without re-encoding: each
// further strip's entropy-coded data follows behind a restart marker.
#ifndef KS_JPEG_JFIF_STITCHER_H
#define KS_JPEG_JFIF_STITCHER_H

#include "jfif_writer.h"

namespace jpgcrop {
constexpr int kStitchHeaderArea = 1024;
constexpr int kStitchCommentText = 56;
}  // namespace jpgcrop

// final 0: appends one strip of n bytes; final non-zero: appends data if any
// and writes the page header. MSGOut: 1 success, -2, -4 or -6.
int jpgJFIFWrite(JFIF* rec, const unsigned char* data, int n, int final);
// MCUs in one strip of the given geometry (the record's sampling codes).
int jpgJFIFGetDRI(int sampling, int bitsPerPixel, int width, int stripHeight, int* interval);
// Zero-fills the record; the page buffer stays the caller's.
void jpgJFIFFree(JFIF* rec);

#endif
