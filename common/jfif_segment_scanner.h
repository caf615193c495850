// Reads the marker segments at the start of a JPEG strip that carries its own
// header. Every segment length is checked against the bytes actually given;
// a segment that runs past them makes the strip unusable.
#ifndef KS_JFIF_SEGMENT_SCANNER_H
#define KS_JFIF_SEGMENT_SCANNER_H

#include <cstddef>

#include "ks_base_types.h"

struct JfifByteRange {
    size_t begin;
    size_t end;
};

// APPn and comment segments are at least four bytes, so a 1020-byte window
// holds at most this many.
constexpr size_t kJfifMaxRemovedSegments = 256;
// How far the first strip's header is searched.
constexpr size_t kJfifFirstStripWindow = 1020;

struct JfifFrameInfo {
    bool bSeen;
    int nPrecision;
    int nComponents;
    int nHeight;
    int nWidth;
    int nFirstSampling;    // sampling byte of the first component
    size_t heightOffset;   // offset of the height field in the strip
};

struct JfifStripScan {
    size_t scanStop;  // offset where the scan ended (after the start of scan, when seen)
    bool bScanSeen;
    JfifFrameInfo frame;       // the first frame header met
    int nLargestFrameHeight;   // over every frame header met
    bool bRestartSeen;
    size_t restartValueOffset; // offset of the interval field
    bool bAdobeSeen;
    JfifByteRange removed[kJfifMaxRemovedSegments];  // segments to drop, in order
    size_t removedCount;
};

// The first strip: from after the SOI, over at most kJfifFirstStripWindow
// bytes, until a frame header and a start of scan have been seen; APP0,
// APP1, APP14 and comment segments are listed for removal. False for a
// segment that does not fit in the data.
bool ScanFirstStripHeader(const BYTE* data, size_t size, JfifStripScan* scan);

// A later strip: from after the SOI up to the end of its start of scan,
// which must be present.
bool ScanLaterStripHeader(const BYTE* data, size_t size, JfifStripScan* scan);

#endif
