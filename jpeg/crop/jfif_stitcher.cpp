// The page buffer keeps its first 1024 bytes free: the final call writes
// SOI, APP0 (or APP14), COM and the DRI backwards so that they end where the
// first strip's kept header begins, then moves the page to the start.
#include "jfif_stitcher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "../runtime/debug_log.h"

namespace {
constexpr const char* kSrc = "./JPGInfoSettings.cpp";
constexpr int kHeaderWalkLimit = 1020;
constexpr int kEoiSearch = 256;
constexpr int kDriSegmentSize = 6;
constexpr uint8_t kSOF0 = 0xC0, kDRI = 0xDD, kSOS = 0xDA, kAPP0 = 0xE0, kAPP1 = 0xE1, kAPP14 = 0xEE,
                  kCOM = 0xFE;
// 56 bytes of identification text, padded with spaces.
constexpr char kCommentText[jpgcrop::kStitchCommentText + 1] =
    "Kestova JPEG codec library - page stitcher 1.2.160.0    ";
static_assert(sizeof(kCommentText) == jpgcrop::kStitchCommentText + 1, "COM text is 56 bytes");

int wrongParameters() {
    JLOG(kSrc, 1, "Error!!Wrong parameters.\n");
    return -2;
}

int be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
void putBe16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

bool isStripJfif(const uint8_t* d, int n) { return d && n >= 4 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// Sampling code of the record from the first component's sampling byte.
int samplingFromByte(int current, uint8_t b) {
    switch (b) {
    case 0x11: return 0x00;
    case 0x21: return 0x10;
    case 0x12: return 0x20;
    case 0x22: return 0x30;
    default: return current;
    }
}

// First EOI within the last 256 bytes, searching forward; n when none.
int firstEoiEnd(const uint8_t* d, int n) {
    for (int k = n > kEoiSearch ? n - kEoiSearch : 2; k + 1 < n; ++k)
        if (d[k] == 0xFF && d[k + 1] == 0xD9) return k + 2;
    return n;
}
// Last EOI within the last 256 bytes; its offset (excluded), n when none.
int lastEoi(const uint8_t* d, int n) {
    const int stop = n > kEoiSearch ? n - kEoiSearch : 2;
    for (int k = n - 2; k >= stop; --k)
        if (d[k] == 0xFF && d[k + 1] == 0xD9) return k;
    return n;
}

void readFrame(JFIF* rec, const uint8_t* seg, int segLen, int outPos) {
    if (segLen < 10) return;
    const int precision = seg[4], comps = seg[9];
    rec->nBitPerPixel = precision * comps;
    rec->nHeightStrip = be16(seg + 5);
    rec->nWidth = be16(seg + 7);
    if (rec->nDRI == 0) rec->nHeight = rec->nHeightStrip;
    if (comps == 1) rec->nSampling = 0x00;
    else if (segLen >= 12) rec->nSampling = samplingFromByte(rec->nSampling, seg[11]);
    rec->in.nHeightPos = outPos + 5;
}

// Copies the first strip (its SOI dropped, APP0/APP1/APP14/COM left out)
// behind the reserved area; returns the bytes written.
int placeFirstStrip(JFIF* rec, const uint8_t* d, int n) {
    const int end = firstEoiEnd(d, n);
    const int walkEnd = std::min(end, 2 + kHeaderWalkLimit);
    uint8_t* out = rec->pJFIF + jpgcrop::kStitchHeaderArea;
    int o = 0, pos = 2, copied = 2;  // bytes before `copied` are dealt with
    while (pos + 1 < walkEnd) {
        if (d[pos] != 0xFF || d[pos + 1] == 0x00 || d[pos + 1] == 0xFF) {
            ++pos;
            continue;
        }
        const uint8_t marker = d[pos + 1];
        if (marker == kSOS) break;
        if (pos + 4 > end) break;
        const int len = be16(d + pos + 2);
        if (len < 2 || pos + 2 + len > end) break;
        // Bytes between segments are kept as they are.
        std::memcpy(out + o, d + copied, pos - copied);
        o += pos - copied;
        const bool drop = marker == kAPP0 || marker == kAPP1 || marker == kAPP14 || marker == kCOM;
        if (marker == kAPP14) rec->nEncoderColorTransform = 1;
        if (!drop) {
            if (marker == kSOF0) readFrame(rec, d + pos, len + 2, jpgcrop::kStitchHeaderArea + o);
            if (marker == kDRI && len == 4) rec->in.nDRINumPos = jpgcrop::kStitchHeaderArea + o + 4;
            std::memcpy(out + o, d + pos, len + 2);
            o += len + 2;
        }
        pos += 2 + len;
        copied = pos;
    }
    std::memcpy(out + o, d + copied, end - copied);
    return o + (end - copied);
}

// Entropy-coded data of a later strip: behind its SOS segment, up to its
// last EOI.
void laterStripData(const uint8_t* d, int n, int* from, int* to) {
    *to = lastEoi(d, n);
    *from = 2;
    int pos = 2;
    while (pos + 4 <= *to - 4) {
        if (d[pos] != 0xFF || d[pos + 1] == 0x00 || d[pos + 1] == 0xFF) {
            ++pos;
            continue;
        }
        const int len = be16(d + pos + 2);
        if (d[pos + 1] == kSOS) {
            if (pos + 2 + len <= *to) *from = pos + 2 + len;
            return;
        }
        if (len < 2) return;
        pos += 2 + len;
    }
}

// Appends data behind what is held, turning a held EOI into the next
// restart marker (or removing it without restart markers).
void join(JFIF* rec, const uint8_t* d, int n) {
    uint8_t* buf = rec->pJFIF;
    if (rec->nJFIFSize > 2 && buf[rec->nJFIFSize - 2] == 0xFF && buf[rec->nJFIFSize - 1] == 0xD9) {
        if (rec->nDRI != 0 && rec->in.nRSTCount >= 1)
            buf[rec->nJFIFSize - 1] = static_cast<uint8_t>(0xD0 + ((rec->in.nRSTCount - 1) % 8));
        else
            rec->nJFIFSize -= 2;
    }
    JLOG(kSrc, 4, "Copy Jpeg data into output JFIF buffer...\n");
    if (n > 0) std::memmove(buf + rec->nJFIFSize, d, n);
    rec->nJFIFSize += n;
    if (n < 2 || d[n - 2] != 0xFF || d[n - 1] != 0xD9) {
        buf[rec->nJFIFSize++] = 0xFF;
        buf[rec->nJFIFSize++] = 0xD9;
    }
    if (rec->nDRI != 0) ++rec->in.nRSTCount;
}

void appendFirst(JFIF* rec, const uint8_t* d, int n) {
    rec->nJFIFSize = jpgcrop::kStitchHeaderArea;
    JLOG(kSrc, 4, "Reset pJFIF->pJFIF buffer...\n");
    std::memset(rec->pJFIF, 0, jpgcrop::kStitchHeaderArea);
    if (isStripJfif(d, n)) {
        rec->in.nHasHeader = 1;
        const int written = placeFirstStrip(rec, d, n);
        // The strip already lies in place; join() only settles its end.
        uint8_t* placed = rec->pJFIF + jpgcrop::kStitchHeaderArea;
        rec->nJFIFSize = jpgcrop::kStitchHeaderArea;
        join(rec, placed, written);
    } else if (d && n > 0) {
        join(rec, d, n);
    }
}

void appendLater(JFIF* rec, const uint8_t* d, int n) {
    if (!d || n <= 0) return;
    if (isStripJfif(d, n)) {
        int from = 2, to = n;
        laterStripData(d, n, &from, &to);
        join(rec, d + from, to - from);
    } else {
        join(rec, d, n);
    }
}

// Writes SOI, APP0 or APP14 and COM so that they end at `end`; returns the
// offset of the SOI.
int writeHeaderBackwards(JFIF* rec, int end) {
    uint8_t* b = rec->pJFIF;
    int p = end - (4 + jpgcrop::kStitchCommentText);
    b[p] = 0xFF;
    b[p + 1] = kCOM;
    putBe16(b + p + 2, 2 + jpgcrop::kStitchCommentText);
    std::memcpy(b + p + 4, kCommentText, jpgcrop::kStitchCommentText);
    if (rec->nEncoderColorTransform == 1) {
        p -= 16;
        static const uint8_t app14[16] = {0xFF, kAPP14, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(b + p, app14, 16);
    } else {
        p -= 18;
        static const uint8_t app0[18] = {0xFF, kAPP0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
        std::memcpy(b + p, app0, 18);
        putBe16(b + p + 12, rec->nResolutionX);
        putBe16(b + p + 14, rec->nResolutionY);
    }
    p -= 2;
    b[p] = 0xFF;
    b[p + 1] = 0xD8;
    return p;
}

// The restart interval of the page, computed from one strip when asked.
int settleInterval(JFIF* rec, bool computeAlways) {
    if (rec->nHeightStrip < 1) return rec->nDRI == -1 ? wrongParameters() : 1;
    int count = 0;
    const int out = jpgJFIFGetDRI(rec->nSampling, rec->nBitPerPixel, rec->nWidth, rec->nHeightStrip, &count);
    if (out == 1 && count > 0) rec->nDRI = count;
    else if (rec->nDRI == -1 || computeAlways) return out == 1 ? -2 : out;
    return 1;
}

int finish(JFIF* rec) {
    if (rec->in.nHasHeader == 0) return wrongParameters();
    JLOG(kSrc, 4, "Write JFIF header...\n");
    uint8_t* b = rec->pJFIF;
    if (rec->nHeight > 0 && rec->in.nHeightPos > 0) putBe16(b + rec->in.nHeightPos, rec->nHeight);
    int headerEnd = jpgcrop::kStitchHeaderArea;
    if (rec->nDRI != 0 && rec->in.nRSTCount >= 2) {
        if (rec->in.nDRINumPos == 0) {
            const int out = settleInterval(rec, false);
            if (out != 1) return out;
            headerEnd -= kDriSegmentSize;
            b[headerEnd] = 0xFF;
            b[headerEnd + 1] = kDRI;
            putBe16(b + headerEnd + 2, 4);
            putBe16(b + headerEnd + 4, rec->nDRI);
        } else {
            // A strip's own interval is replaced by one strip's MCU count
            // whenever it is 0 or the caller asked for the computed value.
            if (be16(b + rec->in.nDRINumPos) == 0 || rec->nDRI == -1) {
                const int out = settleInterval(rec, false);
                if (out != 1) return out;
            }
            putBe16(b + rec->in.nDRINumPos, rec->nDRI);
        }
    }
    const int start = writeHeaderBackwards(rec, headerEnd);
    const int size = rec->nJFIFSize - start;
    std::memmove(b, b + start, size);
    rec->nJFIFSize = size;
    return 1;
}
}  // namespace

int jpgJFIFGetDRI(int sampling, int bitsPerPixel, int width, int stripHeight, int* interval) {
    JLOG(kSrc, 4, "In\n");
    if (bitsPerPixel == 1) {
        JLOG(kSrc, 1, "Error!!Wrong parameters.\n");
        if (interval) *interval = 0;
        JLOG(kSrc, 4, "Out: Msg=%d\n", -4);
        return -4;
    }
    if ((bitsPerPixel != 8 && bitsPerPixel != 24) || width < 1 || stripHeight < 1 || stripHeight % 16 != 0 ||
        !interval) {
        JLOG(kSrc, 1, "Error!!Wrong parameters.\n");
        if (interval) *interval = 0;
        JLOG(kSrc, 4, "Out: Msg=%d\n", -2);
        return -2;
    }
    auto ceilDiv = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
    int64_t count = 0;
    if (bitsPerPixel == 8 || sampling == 0x00) count = ceilDiv(width, 8) * ceilDiv(stripHeight, 8);
    else if (sampling == 0x10) count = ceilDiv(width, 16) * ceilDiv(stripHeight, 8);
    else if (sampling == 0x20) count = ceilDiv(width, 8) * ceilDiv(stripHeight, 16);
    else if (sampling == 0x30) count = ceilDiv(width, 16) * ceilDiv(stripHeight, 16);
    else {
        *interval = 0;
        JLOG(kSrc, 4, "Out: Msg=%d\n", -2);
        return -2;
    }
    *interval = static_cast<int>(count);
    const int out = count > 65535 ? -2 : 1;
    if (out != 1) JLOG(kSrc, 1, "Error!!Wrong parameters.\n");
    JLOG(kSrc, 4, "Out: Msg=%d\n", out);
    return out;
}

int jpgJFIFWrite(JFIF* rec, const unsigned char* data, int n, int final) {
    JLOG(kSrc, 4, "In\n");
    const bool wrong = !rec || final < 0 || n < 0 || !rec->pJFIF || rec->nWidth < 1 || rec->nWidth > 65535 ||
                       static_cast<unsigned>(rec->nHeight) > 65535u || rec->nDRI < -1 || rec->nDRI > 65535;
    if (wrong) {
        const int refused = wrongParameters();
        JLOG(kSrc, 4, "Out: Msg=%d\n", refused);
        return refused;
    }
    const int64_t used = rec->nJFIFSize > jpgcrop::kStitchHeaderArea ? rec->nJFIFSize : jpgcrop::kStitchHeaderArea;
    if (used + n + 1 >= rec->nJFIFMemSize) {
        JLOG(kSrc, 1, "Error!!Wrong calling sequence.\n");
        JLOG(kSrc, 4, "Out: Msg=%d\n", -6);
        return -6;
    }
    if (data && n > 0) {
        if (rec->nJFIFSize == 0) appendFirst(rec, data, n);
        else appendLater(rec, data, n);
    } else if (rec->nJFIFSize == 0) {
        rec->nJFIFSize = jpgcrop::kStitchHeaderArea;
        JLOG(kSrc, 4, "Reset pJFIF->pJFIF buffer...\n");
        std::memset(rec->pJFIF, 0, jpgcrop::kStitchHeaderArea);
    }
    int out = 1;
    if (final) out = finish(rec);
    JLOG(kSrc, 4, "Out: Msg=%d\n", out);
    return out;
}

void jpgJFIFFree(JFIF* rec) {
    JLOG(kSrc, 4, "In\n");
    if (rec) std::memset(rec, 0, sizeof *rec);
    JLOG(kSrc, 4, "Out\n");
}
