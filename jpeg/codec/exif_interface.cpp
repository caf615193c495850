// Inserting and reading the Exif Software and Artist texts of a JFIF.
#include <cstring>

#include "../runtime/debug_log.h"
#include "../runtime/memory.h"
#include "byte_order.h"
#include "codec_interface.h"
#include "codec_trace.h"
#include "decoder.h"
#include "encoder.h"

namespace {
// Copies a JPEG while putting a new Exif APP1 segment near its front, and reads the same two texts
// back into a fixed record. Both routines walk the markers through jpgReadJpegTagSize. The writer
// gets its segment from jpgWriteEXIFAPP1, and the reader expects the layout that routine produces,
// with IFD0 right behind the 8-byte TIFF header. The public routines only add logging.
constexpr const char* kSrc = "./JPGJpeg.cpp";

// Finds the next marker of one of the wanted codes from *pos; on success
// *pos is just after the code and *segEnd the end of its segment.
bool findMarker(const uint8_t* d, uint64_t n, uint64_t* pos, int want1, int want2, uint64_t* segEnd) {
    for (;;) {
        uint32_t len = 0;
        const int m = jpgReadJpegTagSize(d, pos, &len, n);
        if (m < 0) return false;
        // len counts from just after the code and includes its own two bytes, so a length of 32
        // ends the segment at *pos + 32. SOI and EOI carry no length.
        if (m == want1 || m == want2) {
            *segEnd = (m == 0xD8 || m == 0xD9) ? *pos : *pos + len;
            return *segEnd <= n;
        }
    }
}
}  // namespace

// The routines themselves; their entry and exit lines are written by the
// public routines at the end of this file.
namespace codecstep {

long PVJPGWriteEXIFImageInfo(const uint8_t* pEXIFImageInfo, const void* pJFIFSrc,
                             unsigned long ulJFIFSizeSrc, void* pJFIFDst,
                             unsigned long* pulJFIFSizeDst) {
    if (!pJFIFSrc || ulJFIFSizeSrc == 0 || !pJFIFDst || !pulJFIFSizeDst) return -2;
    const uint8_t* src = static_cast<const uint8_t*>(pJFIFSrc);
    uint8_t* copy = nullptr;
    // The output can grow and is written from the front, so in place it would overwrite source
    // bytes not yet read. Buffers that are not equal must not overlap.
    if (pJFIFSrc == pJFIFDst) {  // in place: read from a copy
        copy = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, ulJFIFSizeSrc, 0));
        if (!copy) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %d\n", -9, static_cast<int>(ulJFIFSizeSrc));
            return -9;
        }
        std::memcpy(copy, src, ulJFIFSizeSrc);
        src = copy;
    }
    uint8_t* dst = static_cast<uint8_t*>(pJFIFDst);
    const uint64_t n = ulJFIFSizeSrc;
    uint64_t pos = 0, segEnd = 0;
    long r = 1;
    if (!findMarker(src, n, &pos, 0xD8, 0xD8, &segEnd)) {
        r = -302;
    } else {
        // copyPoint is how far the source is used up, out how far the destination is filled; they
        // part once a segment is added.
        uint64_t copyPoint = segEnd;
        uint64_t out = 0;
        std::memmove(dst, src, copyPoint);  // up to the end of SOI
        out = copyPoint;
        uint64_t scan = copyPoint;
        // Keeps the first APP0 or APP14 segment, and what stands before it, ahead of the new Exif
        // segment.
        if (findMarker(src, n, &scan, 0xE0, 0xEE, &segEnd)) {
            std::memcpy(dst + out, src + copyPoint, segEnd - copyPoint);
            out += segEnd - copyPoint;
            copyPoint = segEnd;
        }
        // A null record makes the whole call a plain copy.
        if (pEXIFImageInfo) {
            scan = copyPoint;
            if (findMarker(src, n, &scan, 0xE1, 0xE1, &segEnd)) copyPoint = segEnd;
            uint32_t p = 0;
            // Two full texts need 562 bytes: 2 + 22 + 24 + 2 * 257. No destination size is passed
            // in, so the caller must leave room for that much beyond the source.
            uint8_t segment[2 + 22 + 24 + 2 * 257];
            r = jpgWriteEXIFAPP1(pEXIFImageInfo, segment, &p);
            if (r == 1) {
                std::memcpy(dst + out, segment, p);
                out += p;
            }
        }
        if (r == 1) {
            std::memcpy(dst + out, src + copyPoint, n - copyPoint);
            out += n - copyPoint;
            *pulJFIFSizeDst = out;
        }
    }
    FreeMemoryInternal(copy);
    return r;
}

// Returns 1 also when there is no Exif data, with the record left as it was, so a caller that must
// tell the difference clears it first. When a later entry gives -302, fields already read stay
// filled.
long PVJPGReadEXIFImageInfo(uint8_t* pEXIFImageInfo, const void* pJFIF, unsigned long ulJFIFSize) {
    if (!pJFIF || ulJFIFSize == 0 || !pEXIFImageInfo) return -2;
    const uint8_t* d = static_cast<const uint8_t*>(pJFIF);
    const uint64_t n = ulJFIFSize;
    uint64_t pos = 0, segEnd = 0;
    if (!findMarker(d, n, &pos, 0xD8, 0xD8, &segEnd)) return -302;
    uint32_t len = 0;
    int m;
    do {
        m = jpgReadJpegTagSize(d, &pos, &len, n);
    } while (m >= 0 && m != 0xE1);
    // 18 is the least that holds the length (2), the Exif mark (6), the TIFF header (8) and the
    // entry count (2), so the reads up to count stay inside the segment.
    if (m < 0 || len < 18 || pos + len >= n) return 1;
    const uint8_t* body = d + pos + 2;
    if (std::memcmp(body, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* tiff = body + 6;
    const uint64_t tlen = len - 2 - 6;
    const bool mm = std::memcmp(tiff, "MM\0\x2A", 4) == 0;
    const bool ii = std::memcmp(tiff, "II\x2A\0", 4) == 0;
    if (!mm && !ii) return 1;
    uint64_t at = 8;
    // MM goes with the _LittleEndian readers, just as exif_writer.cpp fills its MM segment with
    // the _LittleEndian writers.
    const uint32_t count = mm ? jpgGetWord_LittleEndian(tiff, &at) : jpgGetWord_BigEndian(tiff, &at);
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 12 > tlen) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -302);
            return -302;
        }
        uint64_t e = at;
        const uint32_t tag = mm ? jpgGetWord_LittleEndian(tiff, &e) : jpgGetWord_BigEndian(tiff, &e);
        // Skips the value type; the text is copied as bytes whatever it says.
        e += 2;
        const uint32_t cnt = mm ? jpgGetDWord_LittleEndian(tiff, &e) : jpgGetDWord_BigEndian(tiff, &e);
        const uint32_t off = mm ? jpgGetDWord_LittleEndian(tiff, &e) : jpgGetDWord_BigEndian(tiff, &e);
        at += 12;
        const int field = tag == 0x0131 ? 0 : (tag == 0x013B ? 1 : -1);
        if (field < 0) continue;
        // Subtracting avoids a 32-bit wrap: off 16 and cnt 0xFFFFFFF8 would add up to 8 and pass.
        if (off > tlen || cnt > tlen - off) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -302);
            return -302;
        }
        uint8_t* f = pEXIFImageInfo + field * kExifFieldSize;
        std::memset(f, 0, kExifFieldSize);
        // A text as long as the field or longer is cut and may leave no closing zero, so readers
        // of the record must stop at the field's end, as textLength does.
        std::memcpy(f, tiff + off, cnt < static_cast<uint32_t>(kExifFieldSize) ? cnt : kExifFieldSize);
    }
    return 1;
}

}  // namespace codecstep

long PVJPGWriteEXIFImageInfo(const uint8_t* pEXIFImageInfo, const void* pJFIFSrc,
                             unsigned long ulJFIFSizeSrc, void* pJFIFDst,
                             unsigned long* pulJFIFSizeDst) {
    JLOG(kSrc, 3, "In\n");
    JLOG(kSrc, 3, "In: pEXIFImageInfo=%p\n", static_cast<const void*>(pEXIFImageInfo));
    JLOG(kSrc, 3, "In: pJFIFSrc=%p\n", pJFIFSrc);
    JLOG(kSrc, 3, "In: ulJFIFSizeSrc=%lu\n", ulJFIFSizeSrc);
    JLOG(kSrc, 3, "In: pJFIFDst=%p\n", pJFIFDst);
    JLOG(kSrc, 3, "In: pulJFIFSizeDst=%p\n", static_cast<void*>(pulJFIFSizeDst));
    const long r = codecstep::PVJPGWriteEXIFImageInfo(pEXIFImageInfo, pJFIFSrc, ulJFIFSizeSrc, pJFIFDst,
                                                      pulJFIFSizeDst);
    // Logged on success alone, because the routine sets the size on no other path.
    if (r == 1 && pulJFIFSizeDst) JLOG(kSrc, 3, "Out: pulJFIFSizeDst[0]=%lu\n", *pulJFIFSizeDst);
    JLOG(kSrc, 3, "MSGOut: %ld\n", r);
    return r;
}

long PVJPGReadEXIFImageInfo(uint8_t* pEXIFImageInfo, const void* pJFIF, unsigned long ulJFIFSize) {
    JLOG(kSrc, 3, "In\n");
    JLOG(kSrc, 3, "In: pEXIFImageInfo=%p\n", static_cast<void*>(pEXIFImageInfo));
    JLOG(kSrc, 3, "In: pJFIF=%p\n", pJFIF);
    JLOG(kSrc, 3, "In: ulJFIFSize=%lu\n", ulJFIFSize);
    const long r = codecstep::PVJPGReadEXIFImageInfo(pEXIFImageInfo, pJFIF, ulJFIFSize);
    JLOG(kSrc, 3, "MSGOut: %ld\n", r);
    return r;
}
