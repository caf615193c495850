// Exif Software and Artist texts through the own codec's Exif routines.
#include <cstring>

#include "../codec/codec_interface.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "facade.h"
#include "facade_trace.h"

namespace {
// Log lines carry this text as their source, which differs from this file's own name.
constexpr const char* kSrc = "./JPGJpegLib.cpp";
// The exchange record holds Software at offset 0 and Artist at kExifFieldSize, so it must be at
// least twice kExifFieldSize long.
constexpr size_t kExchangeSize = 576;
}

// The operations themselves; their entry and exit lines are written by
// the public operations at the end of this file.
namespace facadestep {

// Packs both texts into the exchange record and lets the own codec write a copy of the JFIF with
// them into the destination. A caller that supplies its own buffer in *pJFIFDst passes no
// capacity, so it must already have room for the source plus the Exif data.
long jpgWriteEXIFImageInfo(const void* pJFIFSrc, unsigned long ulJFIFSizeSrc, void** pJFIFDst,
                           unsigned long* pulJFIFSizeDst, const ExifInfo* pInfo, long* pStatus) {
    if (!pJFIFDst || !pJFIFSrc || !pulJFIFSizeDst || !pInfo) {
        JLOG(kSrc, 1, "Error!!Bad value: pJFIFSrc=%p, pJFIFDst=%p, pulJFIFSizeDst=%p\n", pJFIFSrc,
             static_cast<void*>(pJFIFDst), static_cast<void*>(pulJFIFSizeDst));
        jpg::putStatus(pStatus, jpg::kStNullPointer);
        return jpg::kMsgBadValue;
    }
    if (ulJFIFSizeSrc == 0) {
        JLOG(kSrc, 1, "Error!!Bad value.\n");
        jpg::putStatus(pStatus, jpg::kStWrongArgument);
        return jpg::kMsgBadValue;
    }
    bool allocated = false;
    // A null destination asks for a buffer to be made here, sized as the source plus the slack: a
    // source of 1000000 bytes gets 5000000.
    if (!*pJFIFDst) {
        *pJFIFDst = AllocateMemory(nullptr, ulJFIFSizeSrc + kJpgOutputSlack, 0);
        if (!*pJFIFDst) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %lu\n", -9, ulJFIFSizeSrc + kJpgOutputSlack);
            jpg::putStatus(pStatus, jpg::kStNoMemory);
            return jpg::kMsgNoMemory;
        }
        // Remembers who owns the buffer, so that the failure path frees only a block made here and
        // leaves the caller's alone.
        allocated = true;
    }
    uint8_t record[kExchangeSize] = {};
    // The fields are copied at full width, not as strings, so a text that fills its field needs no
    // terminator.
    std::memcpy(record, pInfo->Software, kExifFieldSize);
    std::memcpy(record + kExifFieldSize, pInfo->Artist, kExifFieldSize);
    // The size is collected in a local, so the caller's value stays unchanged unless the codec
    // succeeds.
    unsigned long size = 0;
    const long out = PVJPGWriteEXIFImageInfo(record, pJFIFSrc, ulJFIFSizeSrc, *pJFIFDst, &size);
    JLOG(kSrc, 2, "MSGOut: %ld\n", out);
    const long msg = jpgGetPVMessage(static_cast<int>(out), pStatus);
    // The codec's raw result signals success with 1, while the message returned to the caller is
    // the translated one; the test therefore uses out, not msg.
    if (out == 1) {
        *pulJFIFSizeDst = size;
    } else if (allocated) {
        jpgFreeCallerMemory(*pJFIFDst);
        *pJFIFDst = nullptr;
    }
    return msg;
}

// Reads both texts through the same record layout as the writer. The caller's structure is changed
// only when the codec returns 1.
long jpgReadEXIFImageInfo(const void* pJFIF, unsigned long ulJFIFSize, ExifInfo* pInfo,
                          long* pStatus) {
    if (!pJFIF || !pInfo) {
        JLOG(kSrc, 1, "Error!!Bad pointer.\n");
        jpg::putStatus(pStatus, jpg::kStNullPointer);
        return jpg::kMsgBadValue;
    }
    if (ulJFIFSize == 0) {
        JLOG(kSrc, 1, "Error!!Bad value.\n");
        jpg::putStatus(pStatus, jpg::kStWrongArgument);
        return jpg::kMsgBadValue;
    }
    uint8_t record[kExchangeSize] = {};
    // The record starts with the caller's present texts, so a field the codec leaves untouched
    // comes back as it was.
    std::memcpy(record, pInfo->Software, kExifFieldSize);
    std::memcpy(record + kExifFieldSize, pInfo->Artist, kExifFieldSize);
    const long out = PVJPGReadEXIFImageInfo(record, pJFIF, ulJFIFSize);
    JLOG(kSrc, 2, "MSGOut: %ld\n", out);
    const long msg = jpgGetPVMessage(static_cast<int>(out), pStatus);
    if (out == 1) {
        // Clears the whole structure first, so nothing outside the two texts keeps an old value.
        std::memset(pInfo, 0, sizeof *pInfo);
        std::memcpy(pInfo->Software, record, kExifFieldSize);
        std::memcpy(pInfo->Artist, record + kExifFieldSize, kExifFieldSize);
    }
    return msg;
}

}  // namespace facadestep

long jpgWriteEXIFImageInfo(const void* pJFIFSrc, unsigned long ulJFIFSizeSrc, void** pJFIFDst,
                           unsigned long* pulJFIFSizeDst, const ExifInfo* pInfo, long* pStatus) {
    JLOG(kSrc, 2, "In\n");
    JLOG(kSrc, 2, "In: pJFIFSrc=%p, ulJFIFSizeSrc=%lu\n", pJFIFSrc, ulJFIFSizeSrc);
    JLOG(kSrc, 2, "In: pJFIFDst=%p, pJFIFDst[0]=%p\n", static_cast<void*>(pJFIFDst), jpgtrace::pointee(pJFIFDst));
    JLOG(kSrc, 2, "In: pulJFIFSizeDst=%p, pInfo=%p\n", static_cast<void*>(pulJFIFSizeDst),
         static_cast<const void*>(pInfo));
    // The namespace qualifier is essential: an unqualified call would find this function itself
    // and recurse without end.
    const long msg = facadestep::jpgWriteEXIFImageInfo(pJFIFSrc, ulJFIFSizeSrc, pJFIFDst, pulJFIFSizeDst, pInfo,
                                                       pStatus);
    // The step rejects null pointers but control still returns here, so each one is tested again
    // before its target is logged.
    if (pJFIFDst) JLOG(kSrc, 2, "Out: pJFIFDst[0]=%p\n", *pJFIFDst);
    if (pulJFIFSizeDst) JLOG(kSrc, 2, "Out: pulJFIFSizeDst[0]=%lu\n", *pulJFIFSizeDst);
    return msg;
}

long jpgReadEXIFImageInfo(const void* pJFIF, unsigned long ulJFIFSize, ExifInfo* pInfo,
                          long* pStatus) {
    JLOG(kSrc, 2, "In\n");
    JLOG(kSrc, 2, "In: pJFIF=%p, ulJFIFSize=%lu, pInfo=%p\n", pJFIF, ulJFIFSize, static_cast<void*>(pInfo));
    const long msg = facadestep::jpgReadEXIFImageInfo(pJFIF, ulJFIFSize, pInfo, pStatus);
    if (msg == 0 && pInfo) {
        // The precision limits printing to the field, since a text that fills it completely has no
        // terminator.
        JLOG(kSrc, 2, "Out: pInfo->Software=%.*s\n", static_cast<int>(strnlen(pInfo->Software, sizeof pInfo->Software)),
             pInfo->Software);
        JLOG(kSrc, 2, "Out: pInfo->Artist=%.*s\n", static_cast<int>(strnlen(pInfo->Artist, sizeof pInfo->Artist)),
             pInfo->Artist);
    }
    return msg;
}
