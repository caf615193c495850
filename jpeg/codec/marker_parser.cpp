// Marker parser of the own decoder: checks a JPEG against the codec's
// acceptance rules and copies its entropy-coded data, stuffing removed, into
// one segment per restart interval. Every length read from the data is
// checked against the data and the segment it belongs to.
#include <cstring>

#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "byte_order.h"
#include "codec_tables.h"
#include "decoder.h"

namespace {
// Walks a JPEG marker by marker and fills a codec object with its frame data, tables and unstuffed
// entropy data. jpgReadJFIFInfo finds each marker and passes the position after its code to
// handleMarker, which checks the segment length, calls the parser for that kind and moves the
// position on. Entropy data is handled by copyEntropy, which leaves the position at the marker
// that ended it, so the same loop picks that up next. Once the loop is done, finishParse checks
// the object as a whole and builds the decoding tables.
constexpr const char* kSrc = "./JPGJpeg.cpp";

// State of one parse. stop means failure: the loop ends and result is returned at once. done means
// the data is finished: the loop ends too, but finishParse still has to accept the object. A
// parser that fails must therefore set stop, as fail does, and not just result.
struct Parse {
    JPGCODEC* obj;
    const uint8_t* data;
    uint64_t length;
    bool headerOnly;
    bool skipTables;  // header-only with libjpeg-turbo on
    long result;
    bool stop;
    bool done;
};

bool isSofUnsupported(int m) {
    return (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF);
}

// Gives a cleared table, allocating it on first use and reusing it afterwards. A table defined
// twice in one JPEG thus holds only the later definition, with nothing left over from the earlier.
// Null means no memory.
template <typename T>
T* ensureTable(T** slot) {
    if (!*slot) *slot = static_cast<T*>(AllocateMemoryInternal(nullptr, sizeof(T), 0));
    if (*slot) std::memset(*slot, 0, sizeof(T));
    return *slot;
}

void fail(Parse* p, long code) {
    p->result = code;
    p->stop = true;
}

void failDamaged(Parse* p, bool header) {
    if (header) JLOG(kSrc, 1, "Error!!Damaged Jpeg header data. MSGOut: %d\n", -302);
    else JLOG(kSrc, 1, "Error!!Damaged Jpeg data. MSGOut: %d\n", -302);
    fail(p, -302);
}

void parseSof(Parse* p, int marker, const uint8_t* b, uint32_t n) {
    JPGCODEC* o = p->obj;
    if (n < 6) return failDamaged(p, true);
    const int nf = b[5];
    if (b[0] != 8 || (nf != 1 && nf != 3)) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4);
        return fail(p, -4);
    }
    if (n < 6u + 3u * nf) return failDamaged(p, true);
    // All components are checked before the object is touched, so a refused frame header leaves
    // its fields as they were. Each component takes three bytes: id, sampling factors,
    // quantisation table number. A factor byte of 0x22 passes, 0x31 and 0x13 do not.
    for (int c = 0; c < nf; ++c) {
        const int hv = b[6 + 3 * c + 1];
        const int h = hv >> 4, v = hv & 15;
        // Sampling factors of 1 or 2 only: 0 would leave a component without
        // blocks and an MCU without size.
        if (hv > 0x2F || v > 2 || h < 1 || v < 1) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4);
            return fail(p, -4);
        }
    }
    // Other frame types get through only in a header-only parse with skipTables, where the size
    // and sampling are wanted but nothing is decoded here.
    if (marker != 0xC0 && !p->skipTables) {
        JLOG(kSrc, 1, "Error!! Kestova JPEG only supports baseline Jpeg.\n");
        return fail(p, -4);
    }
    o->precision = 8;
    o->height = (b[1] << 8) | b[2];
    o->width = (b[3] << 8) | b[4];
    o->components = nf;
    for (int c = 0; c < nf; ++c) {
        o->H[c] = static_cast<uint8_t>(b[6 + 3 * c + 1] >> 4);
        o->V[c] = static_cast<uint8_t>(b[6 + 3 * c + 1] & 15);
        o->quantSel[c] = b[6 + 3 * c + 2];
    }
    o->frameMarker = static_cast<uint32_t>(marker);
}

void parseDht(Parse* p, const uint8_t* b, uint32_t n) {
    uint32_t at = 0;
    while (at < n) {
        // One byte for class and number, 16 counts and at least one symbol. This also keeps n - at
        // - 17 below from wrapping round, as both operands are unsigned.
        if (n - at < 18) return failDamaged(p, true);
        // One segment may hold several tables; the high four bits select DC (0) or AC (1), the low
        // four the table number.
        const int tc = b[at] >> 4, th = b[at] & 15;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += b[at + 1 + i];
        if (static_cast<uint32_t>(total) > n - at - 17) return failDamaged(p, true);
        // Table numbers above 3, classes above 1 and counts that are not a
        // prefix code are refused before anything is built from them.
        if (tc > 1 || th > 3 || !jpgHuffCountsValid(b + at + 1)) return failDamaged(p, true);
        JPGHUFFTABLE* t = ensureTable(tc == 0 ? &p->obj->dc[th] : &p->obj->ac[th]);
        if (!t) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %d\n", -9, 1577);
            return fail(p, -9);
        }
        std::memcpy(t->bits, b + at + 1, 16);
        std::memcpy(t->huffval, b + at + 17, static_cast<size_t>(total));
        t->count = total;
        at += 17 + static_cast<uint32_t>(total);
    }
}

void parseDqt(Parse* p, const uint8_t* b, uint32_t n) {
    // Each table is one number byte and 64 values of 8 bits, so a segment with two tables has 130
    // bytes. An empty segment passes and defines nothing.
    if (n % 65 != 0) return failDamaged(p, true);
    for (uint32_t at = 0; at < n; at += 65) {
        if (b[at] >= 0x10) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4);
            return fail(p, -4);
        }
        const int tq = b[at] & 15;
        if (tq > 3) return failDamaged(p, true);
        JPGQUANTTABLE* t = ensureTable(&p->obj->quant[tq]);
        if (!t) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %d\n", -9, 320);
            return fail(p, -9);
        }
        // The values arrive in zigzag order and are stored in natural order, the reverse of what
        // the writer does.
        for (int k = 0; k < 64; ++k) t->quant[pZz2Org[k]] = b[at + 1 + k];
        t->present = true;
    }
}

void parseApp0(Parse* p, const uint8_t* b, uint32_t n) {
    // Both this and parseApp14 set the flag, so the later of the two segments in the data decides.
    p->obj->untransformed = 0;
    if (n < 12) return;  // too short to hold units and densities
    const int units = b[7];
    const int xd = (b[8] << 8) | b[9], yd = (b[10] << 8) | b[11];
    if (units == 0 || units == 1) {
        p->obj->xRes = xd;
        p->obj->yRes = yd;
    } else if (units == 2) {
        // Dots per centimetre become dots per inch, rounded to nearest: 118 * 2.54 + 0.5 = 300.22,
        // stored as 300.
        p->obj->xRes = static_cast<int32_t>(xd * 2.54 + 0.5);
        p->obj->yRes = static_cast<int32_t>(yd * 2.54 + 0.5);
    }
}

// Reads a TIFF RATIONAL at off (from the TIFF header) within the body.
bool readRational(const uint8_t* tiff, uint64_t tiffLen, uint32_t off, bool motorola,
                  int32_t* out) {
    // The offset is compared first, because tiffLen - off would wrap round for an offset past the
    // end. On failure *out keeps its value, so a density from APP0 survives.
    if (off > tiffLen || tiffLen - off < 8) return false;
    uint64_t pos = off;
    // Motorola data goes through the same _LittleEndian readers as the JPEG's own length words,
    // which are stored high byte first. Choose the reader by this pairing, not by its name.
    const uint32_t num = motorola ? jpgGetDWord_LittleEndian(tiff, &pos) : jpgGetDWord_BigEndian(tiff, &pos);
    const uint32_t den = motorola ? jpgGetDWord_LittleEndian(tiff, &pos) : jpgGetDWord_BigEndian(tiff, &pos);
    *out = static_cast<int32_t>(den ? num / den : num);
    return true;
}

void parseApp1(Parse* p, const uint8_t* b, uint32_t n) {
    if (n < 6 || std::memcmp(b, "Exif", 4) != 0 || b[4] != 0 || (b[5] != 0 && b[5] != 0xFF)) {
        JLOG(kSrc, 1, "Error!!Damaged Jpeg data. MSGOut: %d\n", -302);
        // Only the result is set, not stop, so an APP1 with another identifier, such as XMP, does
        // not end the parse. A later EOI sets the result back to 1, and a full parse returns the
        // result of finishParse instead.
        p->result = -302;
        return;
    }
    // Offsets inside Exif data count from the TIFF header, so everything below is relative to this
    // point and limited by len.
    const uint8_t* tiff = b + 6;
    const uint64_t len = n - 6;
    if (len < 8) return failDamaged(p, false);
    const bool mm = tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 0x2A;
    const bool ii = tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 0x2A && tiff[3] == 0;
    if (!mm && !ii) return failDamaged(p, false);
    uint64_t pos = 4;
    const uint32_t ifd = mm ? jpgGetDWord_LittleEndian(tiff, &pos) : jpgGetDWord_BigEndian(tiff, &pos);
    if (ifd > len || len - ifd < 2) return;  // no IFD inside the segment: nothing to read
    pos = ifd;
    const uint32_t count = mm ? jpgGetWord_LittleEndian(tiff, &pos) : jpgGetWord_BigEndian(tiff, &pos);
    for (uint32_t i = 0; i < count; ++i) {
        // pos never exceeds len: the test above left room for the count, and each entry is read
        // only if its 12 bytes are there. The subtraction therefore cannot wrap round, however
        // large count is.
        if (len - pos < 12) return;
        uint64_t e = pos;
        const uint32_t tag = mm ? jpgGetWord_LittleEndian(tiff, &e) : jpgGetWord_BigEndian(tiff, &e);
        e += 6;  // type and count
        const uint32_t off = mm ? jpgGetDWord_LittleEndian(tiff, &e) : jpgGetDWord_BigEndian(tiff, &e);
        // Tags 282 and 283 are TIFF's XResolution and YResolution. A RATIONAL takes 8 bytes and
        // does not fit the entry's 4-byte value field, so that field holds an offset.
        if (tag == 282) readRational(tiff, len, off, mm, &p->obj->xRes);
        if (tag == 283) readRational(tiff, len, off, mm, &p->obj->yRes);
        pos += 12;
    }
}

void parseApp14(Parse* p, const uint8_t* b, uint32_t n) {
    if (n < 12) return;
    // Byte 11 of Adobe's segment is the colour transform. The APP14 that the writer emits has 0 in
    // both places, so it reads back as untransformed.
    p->obj->untransformed = (b[10] == 0 && b[11] == 0) ? 1 : 0;
}

// End of the entropy-coded data that starts at `from`: the first RSTn, EOI
// or DNL marker, or the end of the data.
uint64_t findSegmentEnd(const uint8_t* d, uint64_t from, uint64_t len) {
    uint64_t i = from;
    while (i < len) {
        const void* ff = std::memchr(d + i, 0xFF, len - i);
        if (!ff) return len;
        i = static_cast<uint64_t>(static_cast<const uint8_t*>(ff) - d);
        if (i + 1 >= len) return len;
        const uint8_t m = d[i + 1];
        if ((m >= 0xD0 && m <= 0xD7) || m == 0xD9 || m == 0xDC) return i;
        // After FF FF only one byte is skipped, since the second FF may itself begin a marker. A
        // stuffed FF 00 or a marker that does not end the data is passed over whole.
        i += (m == 0xFF) ? 1 : 2;
    }
    return len;
}

// Closes the tail segment and appends a new one with room for capacity
// bytes of data and the zero margin.
JPGECS* jpgAllocateECS(JPGCODEC* o, uint64_t capacity) {
    JPGECS* s = static_cast<JPGECS*>(AllocateMemoryInternal(nullptr, sizeof(JPGECS), jpg::kAllocZero));
    if (!s) return nullptr;
    s->data = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, capacity + kSegmentMargin, 0));
    if (!s->data) {
        // The segment is linked only after both allocations have succeeded, so a failure leaves
        // the list and its count unchanged.
        FreeMemoryInternal(s);
        return nullptr;
    }
    s->size = 0;
    if (o->segTail) o->segTail->next = s; else o->segHead = s;
    o->segTail = s;
    ++o->segCount;
    return s;
}

// Copies entropy-coded data from *pos into the tail segment (a new one when
// `fresh`), stopping before RSTn, EOI or DNL; returns false on no memory.
bool copyEntropy(Parse* p, uint64_t* pos, bool fresh) {
    JPGCODEC* o = p->obj;
    const uint8_t* d = p->data;
    const uint64_t end = findSegmentEnd(d, *pos, p->length);
    JPGECS* s = o->segTail;
    if (fresh || !s) {
        // The encoded length is room enough, because the output never outgrows the input: FF 00
        // shrinks to one byte, and a stray marker keeps its two.
        s = jpgAllocateECS(o, end - *pos);
        if (!s) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate ECS\n", -9);
            fail(p, -9);
            return false;
        }
    } else if (end > *pos) {
        // Continuing a segment after a stray marker: grow it for the rest.
        uint8_t* grown = static_cast<uint8_t*>(AllocateMemoryInternal(
            s->data, s->size + (end - *pos) + kSegmentMargin, 0));
        if (!grown) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate ECS\n", -9);
            fail(p, -9);
            return false;
        }
        // Replaced only on success; the bytes already in the segment stay in front, and copying
        // goes on at s->size.
        s->data = grown;
    }
    uint64_t i = *pos, o2 = s->size;
    while (i < end) {
        // Bytes up to the next FF are copied as one run.
        const void* ff = std::memchr(d + i, 0xFF, static_cast<size_t>(end - i));
        const uint64_t run = ff ? static_cast<uint64_t>(static_cast<const uint8_t*>(ff) - (d + i)) : end - i;
        std::memcpy(s->data + o2, d + i, static_cast<size_t>(run));
        o2 += run;
        i += run;
        if (i >= end) break;
        const uint8_t c = d[i++];  // FF
        if (i >= end) {  // FF at the very end of the data
            s->data[o2++] = c;
            continue;
        }
        const uint8_t m = d[i];
        if (m == 0x00) {
            s->data[o2++] = 0xFF;
            ++i;
        } else if (m == 0xFF) {
            // fill byte before a marker
        } else {
            JLOG(kSrc, 1, "Error!!Damaged Jpeg data\n");
            // A marker that has no place inside entropy data is logged and kept as two data bytes;
            // it does not end the segment.
            s->data[o2++] = 0xFF;
            s->data[o2++] = m;
            ++i;
        }
    }
    s->size = o2;
    // The margin is cleared on every call, as growing the segment moves its end; size does not
    // include it.
    std::memset(s->data + o2, 0, kSegmentMargin);
    *pos = end;
    if (end >= p->length) {
        JLOG(kSrc, 1, "Error!!Damaged Jpeg data\n");
        p->done = true;  // the data ended without EOI
    }
    return true;
}

void parseSos(Parse* p, const uint8_t* b, uint32_t n, uint64_t afterSegment, uint64_t* pos) {
    JPGCODEC* o = p->obj;
    if (o->frameMarker != 0xC0) {
        if (p->skipTables) {
            // Skip to near the end, never backwards, so the parse always advances.
            const uint64_t nearEnd = p->length > 8 ? p->length - 8 : 0;
            *pos = nearEnd > afterSegment ? nearEnd : afterSegment;
            return;
        }
        JLOG(kSrc, 1, "Error!! Kestova JPEG only supports baseline Jpeg.\n");
        return fail(p, -4);
    }
    // The scan must hold all components of the frame, so a JPEG with one scan per component is
    // refused. For three components the body needs 1 + 6 + 3 = 10 bytes.
    if (n < 1 || b[0] != o->components || n < 1u + 2u * b[0] + 3u) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4);
        return fail(p, -4);
    }
    const int ns = b[0];
    for (int c = 0; c < ns; ++c) {
        // Selectors can be as high as 15 here; finishParse limits them to 3 before they index the
        // tables.
        o->dcSel[c] = b[1 + 2 * c + 1] >> 4;
        o->acSel[c] = b[1 + 2 * c + 1] & 15;
    }
    const uint8_t* tail = b + 1 + 2 * ns;
    // Baseline values: coefficients 0 to 63 in one scan, without successive approximation.
    if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4);
        return fail(p, -4);
    }
    jpgFreeECS(o->segHead);  // a repeated SOS starts the list anew
    o->segHead = o->segTail = nullptr;
    o->segCount = 0;
    o->currentSeg = 0;
    *pos = afterSegment;
    // No byte follows the scan header, so no segment is made, and finishParse decides whether that
    // is acceptable.
    if (afterSegment >= p->length) {
        p->done = true;
        return;
    }
    // The return value is not needed: on failure fail has already set stop, which ends the marker
    // loop.
    copyEntropy(p, pos, true);
}

void handleMarker(Parse* p, int m, uint64_t* pos) {
    const uint8_t* d = p->data;
    if (m == 0xD9) {
        p->result = 1;
        p->done = true;
        return;
    }
    if (m >= 0xD0 && m <= 0xD7) {
        // A restart marker before any scan is ignored. After one, a new segment is started only if
        // the tail holds data; an empty tail is filled instead, so restart markers in a row do not
        // leave empty segments between them.
        if (p->obj->segHead) copyEntropy(p, pos, p->obj->segTail && p->obj->segTail->size > 0);
        return;
    }
    const bool hasSegment = (m >= 0xC0 && m <= 0xCF && m != 0xC8 && m != 0xCC) || m == 0xDA ||
                            m == 0xDB || m == 0xDC || m == 0xDD || (m >= 0xE0 && m <= 0xEF);
    if (!hasSegment) return;  // not interpreted: scanning goes on after the code
    // *pos is at most the length, because the marker search needs both bytes of a marker inside
    // the data; the subtraction cannot wrap round.
    if (p->length - *pos < 2) return failDamaged(p, false);
    uint64_t at = *pos;
    const uint32_t len = jpgGetWord_LittleEndian(d, &at);
    // The length word counts its own two bytes, so less than 2 is impossible and 2 means an empty
    // body. From here on a parser needs to check only against n.
    if (len < 2 || len > p->length - *pos) return failDamaged(p, m == 0xC4);
    const uint8_t* body = d + *pos + 2;
    const uint32_t n = len - 2;
    const uint64_t after = *pos + len;
    if (m >= 0xC0 && m <= 0xC3) parseSof(p, m, body, n);
    else if (m == 0xC4) { if (!p->skipTables) parseDht(p, body, n); }
    else if (isSofUnsupported(m)) { JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -4); fail(p, -4); }
    else if (m == 0xDA) { parseSos(p, body, n, after, pos); return; }
    else if (m == 0xDB) { if (!p->skipTables) parseDqt(p, body, n); }
    else if (m == 0xDC) { if (n >= 2) p->obj->height = (body[0] << 8) | body[1]; p->obj->hasDnl = true; }
    else if (m == 0xDD) { if (n >= 2) p->obj->restartInterval = (body[0] << 8) | body[1]; }
    else if (m == 0xE0) parseApp0(p, body, n);
    else if (m == 0xE1) parseApp1(p, body, n);
    else if (m == 0xEE) parseApp14(p, body, n);
    *pos = after;
}

long finishParse(Parse* p) {
    JPGCODEC* o = p->obj;
    if (o->components < 1 || o->precision < 8 || o->width < 1 || o->height < 1) {
        JLOG(kSrc, 1, "Error!!Damaged Jpeg header data. MSGOut: %d\n", -302);
        return -302;
    }
    int maxH = 1, maxV = 1;
    for (int c = 0; c < o->components; ++c) {
        if (o->H[c] > maxH) maxH = o->H[c];
        if (o->V[c] > maxV) maxV = o->V[c];
    }
    // An MCU spans 8 samples per unit of the largest factor: 2 x 2 luma with 1 x 1 chroma gives 16
    // x 16.
    o->mcuWidth = 8 * maxH;
    o->mcuHeight = 8 * maxV;
    // With skipTables the entropy data of a non-baseline JPEG is skipped, so missing segments are
    // no error there. Otherwise a single empty segment counts as no data.
    if (!p->skipTables &&
        (!o->segHead || (o->segCount == 1 && o->segHead->size == 0))) {
        JLOG(kSrc, 1, "Error!!Damaged Jpeg header data. No ECS data. MSGOut: %d\n", -302);
        return -302;
    }
    // A header-only parse ends before the table checks, so it can succeed on a JPEG whose tables
    // are missing.
    if (p->headerOnly) return p->result;
    for (int c = 0; c < o->components; ++c) {
        // How often a sample is repeated to fill the MCU: chroma of factor 1 beside luma of factor
        // 2 gives 2. The division is exact, as factors are 1 or 2, and never by zero, as parseSof
        // refuses 0.
        o->hRepl[c] = static_cast<uint8_t>(maxH / o->H[c]);
        o->vRepl[c] = static_cast<uint8_t>(maxV / o->V[c]);
        // Every selector must name a table that the JPEG defined.
        if (o->quantSel[c] > 3 || o->dcSel[c] > 3 || o->acSel[c] > 3 || !o->quant[o->quantSel[c]] ||
            !o->dc[o->dcSel[c]] || !o->ac[o->acSel[c]]) {
            JLOG(kSrc, 1, "Error!!Damaged Jpeg header data. MSGOut: %d\n", -302);
            return -302;
        }
    }
    long r = 1;
    for (int t = 0; t < 4; ++t) {
        if (o->quant[t]) r = jpgBuildQuantTb(0, o->quant[t], 12);
        if (o->dc[t]) r = jpgBuildHuffTb(o->dc[t]);
        if (o->ac[t]) r = jpgBuildHuffTb(o->ac[t]);
    }
    // Allocated once per object and kept for later parses; the contents are rebuilt each time.
    if (!o->leadingOnes) o->leadingOnes = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, 256, 0));
    if (!o->leadingOnes) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %d\n", -9, 256);
        return -9;
    }
    r = jpgBuildZeroPositionTable(0, o->leadingOnes);
    o->currentSeg = 0;
    o->nextBandLine = 0;
    o->scanSeg = 0;
    return r;
}
}  // namespace

// Finds the next marker from *position, returns its code and leaves *position just behind it, at
// the length word if there is one. The segment itself is not skipped; the caller has to do that.
// Returns -1 if no marker is found or the data is too short.
int jpgReadJpegTagSize(const uint8_t* data, uint64_t* position, uint32_t* segmentLength,
                       uint64_t dataLength) {
    if (!data || !position || dataLength == 0) return -1;
    uint64_t i = *position;
    while (i + 1 < dataLength) {
        if (data[i] == 0xFF && data[i + 1] != 0xFF) {
            const int code = data[i + 1];
            *position = i + 2;
            if (code == 0xD8 || code == 0xD9) return code;
            // The position has already been moved when this returns -1.
            if (dataLength - *position < 3) return -1;
            if (segmentLength) *segmentLength = (data[*position] << 8) | data[*position + 1];
            return code;
        }
        ++i;
    }
    return -1;
}

long jpgReadJFIFInfo(JPGCODEC* obj, const uint8_t* data, uint64_t length, int headerOnly) {
    if (!obj || !data) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -2);
        return -2;
    }
    // The result starts as 1, so data that ends without EOI can still be accepted once its entropy
    // data has been copied.
    Parse p{obj, data, length, headerOnly != 0, headerOnly != 0 && jpgDoRunLibJPEG(0) != 0, 1,
            false, false};
    uint64_t pos = 0;
    while (!p.stop && !p.done) {
        // The next marker: FF followed by a byte other than FF.
        uint64_t i = pos;
        while (i + 1 < length && !(data[i] == 0xFF && data[i + 1] != 0xFF)) ++i;
        // Reached when the data runs out of markers before EOI and no parser has set done, for
        // instance in a JPEG cut off before its scan. Empty data ends here too.
        if (i + 1 >= length) {
            JLOG(kSrc, 1, "Error!!Damaged Jpeg data. MSGOut: %d\n", -302);
            return -302;
        }
        // Each pass moves at least two bytes forward, and no handler moves the position back, so
        // the loop must end.
        pos = i + 2;
        handleMarker(&p, data[i + 1], &pos);
    }
    if (p.stop) return p.result;
    const long r = finishParse(&p);
    return r == 1 && p.headerOnly ? p.result : r;
}
