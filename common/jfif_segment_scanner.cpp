// Bounded walk over the marker segments of a strip's header.
#include "jfif_segment_scanner.h"

#include <algorithm>

namespace {

// Walks marker segments from just after the SOI and records in a JfifStripScan what the writer
// needs: frame fields, the restart interval's position, segments to drop and where the walk
// stopped. Walk steps over stray, fill and standalone bytes and hands each segment to TakeSegment,
// which checks its length before reading its fields. ScanRules sets the two modes: a first strip
// is searched within a window, a later one up to its start of scan. Offsets are relative to the
// strip's first byte.
constexpr size_t kSoiBytes = 2;

bool IsFrameHeader(BYTE code) {
    // C4, C8 and CC lie close by but are not frame headers. Differential frames, C5 to C7 and CD
    // to CF, are passed over like other segments.
    return (code >= 0xC0 && code <= 0xC3) || (code >= 0xC9 && code <= 0xCB);
}

bool IsRemovedSegment(BYTE code) {
    return code == 0xE0 || code == 0xE1 || code == 0xEE || code == 0xFE;
}

// Markers without a length field.
bool IsStandalone(BYTE code) {
    return code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7);
}

size_t ReadWord(const BYTE* p) {
    return (size_t(p[0]) << 8) | p[1];
}

bool ReadFrame(const BYTE* data, size_t pos, size_t length, JfifFrameInfo* frame) {
    // The length counts from its own field: 8 bytes plus 3 per component. So 11 is the least, and
    // it covers the sampling byte at pos + 11.
    if (length < 11) {
        return false;
    }
    const int components = data[pos + 9];
    if (components < 1 || length < 8 + 3 * size_t(components)) {
        return false;
    }
    frame->bSeen = true;
    frame->nPrecision = data[pos + 4];
    frame->nHeight = static_cast<int>(ReadWord(data + pos + 5));
    frame->nWidth = static_cast<int>(ReadWord(data + pos + 7));
    frame->nComponents = components;
    frame->nFirstSampling = data[pos + 11];
    frame->heightOffset = pos + 5;
    return true;
}

struct ScanRules {
    size_t limit;      // segments must begin before this offset
    bool bFirstStrip;  // remove APPn/COM and stop after frame + scan
};

// One segment at pos (data[pos] is FF, data[pos+1] its code). False when it
// does not fit in the data or its fields are short.
bool TakeSegment(const BYTE* data, size_t size, size_t pos, const ScanRules& rules, JfifStripScan* scan,
                 size_t* next) {
    const BYTE code = data[pos + 1];
    if (pos + 4 > size) {
        return false;
    }
    const size_t length = ReadWord(data + pos + 2);
    if (length < 2 || pos + 2 + length > size) {
        return false;
    }
    *next = pos + 2 + length;
    if (IsFrameHeader(code)) {
        JfifFrameInfo frame{};
        if (!ReadFrame(data, pos, length, &frame)) {
            return false;
        }
        if (!scan->frame.bSeen) {
            scan->frame = frame;
        }
        scan->nLargestFrameHeight = std::max(scan->nLargestFrameHeight, frame.nHeight);
    } else if (code == 0xDD) {
        if (length != 4) {
            return false;
        }
        scan->bRestartSeen = true;
        scan->restartValueOffset = pos + 4;
    } else if (code == 0xDA) {
        scan->bScanSeen = true;
    } else if (rules.bFirstStrip && IsRemovedSegment(code)) {
        if (scan->removedCount == kJfifMaxRemovedSegments) {
            return false;
        }
        // The range starts at the marker's FF, so marker, length and contents all go.
        scan->removed[scan->removedCount++] = {pos, *next};
        scan->bAdobeSeen = scan->bAdobeSeen || code == 0xEE;
    }
    return true;
}

bool ScanDone(const JfifStripScan& scan, const ScanRules& rules) {
    return rules.bFirstStrip ? scan.frame.bSeen && scan.bScanSeen : scan.bScanSeen;
}

bool Walk(const BYTE* data, size_t size, const ScanRules& rules, JfifStripScan* scan) {
    *scan = JfifStripScan{};
    size_t pos = kSoiBytes;
    // The limit bounds where a segment may begin; one that begins before it may still end beyond
    // it.
    while (pos < rules.limit && pos + 1 < size) {
        if (data[pos] != 0xFF) {
            ++pos;  // stray bytes between segments stay where they are
            continue;
        }
        const BYTE code = data[pos + 1];
        if (code == 0x00 || IsStandalone(code)) {
            pos += 2;
            continue;
        }
        if (code == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        if (code == 0xD9) {
            break;
        }
        size_t next = pos;
        if (!TakeSegment(data, size, pos, rules, scan, &next)) {
            return false;
        }
        pos = next;
        // The position is already past the segment, so after a later strip's start of scan,
        // scanStop is where the compressed data begin.
        if (ScanDone(*scan, rules)) {
            break;
        }
    }
    scan->scanStop = std::min(pos, size);
    return true;
}

}  // namespace

bool ScanFirstStripHeader(const BYTE* data, size_t size, JfifStripScan* scan) {
    const ScanRules rules{std::min(size, kSoiBytes + kJfifFirstStripWindow), true};
    return Walk(data, size, rules, scan);
}

bool ScanLaterStripHeader(const BYTE* data, size_t size, JfifStripScan* scan) {
    const ScanRules rules{size, false};
    // Without a start of scan there is no telling where the compressed data begin, so the strip is
    // refused.
    return Walk(data, size, rules, scan) && scan->bScanSeen;
}
