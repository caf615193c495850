// JpegCrop, JpegCropEx, JpegCropCont and JpegCropContEx: the per-page call
// counters, the choice of crop id and side, and the hand-over to the input
// queue and the page output.
#include "crop_exports.h"

#include "../facade/facade.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "crop_ids.h"
#include "crop_input.h"
#include "crop_types.h"
#include "page_output.h"

// C linkage keeps the exported names unmangled, and default visibility exports them even when the
// library is built with hidden symbols.
#define KS_CROP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr const char* kSrc = "./Interface.cpp";

// Source calls of the page under each crop id since its last reset; one
// table for each form of the call.
long lIsFirstDocEx[jpgcrop::kMaxCropId + 1];
long lIsFirstDocCont[jpgcrop::kMaxCropId + 1];

// Arguments of both call forms in one record; the request fields stay null or 0 when cont is
// false.
struct CropCall {
    bool cont;
    void* src;
    void** pDes;
    NIDATA* ni;
    DOCUMENTINFO* doc;
    unsigned long* pulSize;
    unsigned long srcSize;
    void* request;
    unsigned long requestSize;
    long requestLines;
    long* plStrip;
};

// Returns null for id 0 and ids above the pool, which have no counter; work then treats the call
// as a first one.
long* counterOf(const CropCall& c, int id) {
    if (id < 1 || id > jpgcrop::kMaxCropId) return nullptr;
    return c.cont ? &lIsFirstDocCont[id] : &lIsFirstDocEx[id];
}

void resetPage(const CropCall& c) {
    JLOG(kSrc, 1, "Function resets. PVJPGImageId=%d\n", c.ni->OutImage.InternalUse);
    // The counter has to be cleared first: jpgPVReset sets the id to 0 and frees it for other
    // pages, after which the counter could no longer be found or might belong to someone else.
    if (long* n = counterOf(c, c.ni->OutImage.InternalUse)) *n = 0;
    jpgPVReset(&c.ni->OutImage.InternalUse, 0);
}

// The request buffer is tested only in the Cont form and only after the source has passed, so the
// first failure is the one reported.
long probe(const CropCall& c, long* status) {
    long msg = MemoryAllocationTest(c.src, status);
    if (msg == 0 && c.cont) msg = MemoryAllocationTest(c.request, status);
    return msg;
}

// Side only goes to log lines: ScanType 3 rear, 2 rear on even pages.
long rearSide(const NIDATA* ni) {
    const BYTE t = ni->InImage.ScanType;
    return t == 3 || (t == 2 && ni->InImage.CurPages % 2 == 0);
}

long queueChannelCode(const NIDATA* ni, bool jpegIn) {
    if (ni->InImage.BitsPerPixel == 8) return 0;
    if (jpegIn) return 1;
    switch (ni->InImage.ScanMode & NI_MODE_MASK) {
    case NI_MODE_RGBX32: return 2;
    case NI_MODE_XRGB32: return 5;
    default: return 1;
    }
}

long work(const CropCall& c, long* status) {
    NIDATA* ni = c.ni;
    const long side = rearSide(ni);
    const bool jpegIn = (ni->InImage.ScanMode & NI_SCANMODE_JPEG) != 0;
    // A JPEG caller may leave the depth at 0; it is then read from the stream and written back to
    // the caller's NIDATA. A failed read is not reported here and leaves the depth at 0.
    if (jpegIn && ni->InImage.BitsPerPixel == 0 && c.src && c.srcSize != 0) {
        long bits = 0, st = 0;
        if (jpgGetJFIFImageInfo(c.src, c.srcSize, &bits, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, &st) == 0)
            ni->InImage.BitsPerPixel = static_cast<BYTE>(bits);
    }
    const int bits = ni->InImage.BitsPerPixel;
    bool jpegOut = false;
    uint8_t quality = 0;
    if (bits == 8 && ni->OutImage.Gray.Compression == 2) jpegOut = true, quality = ni->OutImage.Gray.JPEGQuality;
    else if ((bits == 24 || bits == 32) && ni->OutImage.Color.Compression == 2)
        jpegOut = true, quality = ni->OutImage.Color.JPEGQuality;
    // Cleared ahead of all the returns below, so a call that only queues input reports no output.
    if (c.pulSize) *c.pulSize = 0;
    if (c.plStrip) *c.plStrip = 0;
    // A call with neither source nor destination asks for the page to be dropped.
    if (!c.src && !c.pDes) {
        resetPage(c);
        return 0;
    }
    BYTE& id = ni->OutImage.InternalUse;
    // The Cont form keeps any nonzero id, the other form only 1 to 8. An id of 12 is therefore
    // replaced by a fresh one in JpegCropEx, while in JpegCropContEx it stays and jpgPVSetInput
    // refuses it.
    const bool keep = c.cont ? id != 0 : (id >= 1 && id <= jpgcrop::kMaxCropId);
    long msg = 0;
    if (!keep && (msg = jpgPVAssignedImageId(&id, status)) != 0) return msg;
    JLOG(kSrc, 1, "PVJPGImageId, ptr=%p, Id=%d\n", static_cast<void*>(&id), id);
    const bool canvas = (ni->OutImage.AutoCrop & NI_AUTOCROP_CANVAS) != 0;
    const bool compact = (ni->OutImage.OutMode & NI_OUTMODE_COMPACT) != 0;
    long calls = 0;
    if (c.src) {
        long* counter = counterOf(c, id);
        // before is the count without this call and calls the count with it, so calls == 1 marks
        // the first source call of the page.
        const long before = counter ? (*counter)++ : 0;
        calls = counter ? *counter : 1;
        // A first call that brings both source and destination, with no canvas, is a whole page in
        // one go: it bypasses the queue and is handled by jpgPVJpegCrop below. Later strips, input
        // without a destination and canvas pages are queued.
        if (before != 0 || !c.pDes || canvas) {
            const uint8_t* at = static_cast<const uint8_t*>(c.src);
            // Only raw input can be entered at (x, y); a JPEG stream has no fixed position for a
            // pixel. The column offset is rounded up to whole bytes: x = 10 at 24 bits is 30
            // bytes. The 64-bit casts keep the products from overflowing.
            if (!jpegIn)
                at += static_cast<uint64_t>(ni->InImage.y) * ni->InImage.BytesPerLine +
                      (static_cast<uint64_t>(ni->InImage.x) * bits + 7) / 8;
            msg = jpgPVSetInput(&id, side, jpegIn, 0, compact, jpegOut, quality, at, c.srcSize, bits,
                                queueChannelCode(ni, jpegIn), ni->InImage.Pixel, ni->InImage.Line,
                                ni->InImage.BytesPerLine, ni->InImage.XRes, ni->InImage.YRes, status);
            // Without a destination the call ends once its strip is queued; the id and counter
            // stay for the next one.
            if (msg != 0 || !c.pDes) return msg;
        }
    }
    // Raw lines still waiting for a full chunk must enter the queue before output starts, or the
    // end of the page would be missing.
    if (id >= 1 && id <= jpgcrop::kMaxCropId && (msg = jpgPVFinishInput(&id, side, jpegOut, quality, status)) != 0)
        return msg;
    // The same condition under which the queue was bypassed above; the two must be changed
    // together, or a page would be neither queued nor cropped. The page is finished in this call,
    // so its id is released at once.
    if (calls == 1 && c.src && !canvas) {
        msg = jpgPVJpegCrop(1, c.cont, jpegIn && jpegOut && compact, c.src, c.srcSize, c.request, c.requestSize,
                            c.requestLines, c.pDes, c.pulSize, ni, c.doc, status);
        if (msg != 0) return msg;
        if (c.plStrip) *c.plStrip = ni->OutImage.ImageHeight;
        resetPage(c);
        return msg;
    }
    // Takes the strip height when the caller passes no plDesStripHeight.
    long strip = 0;
    msg = jpgPVJpegCropStrip(1, c.cont, c.request, c.requestSize, c.requestLines, c.pDes, c.pulSize,
                             c.plStrip ? c.plStrip : &strip, ni, c.doc, status);
    // A nonzero status with message 0 keeps the page, so that further calls can continue with it.
    // A nonzero message is left to cropCall, which resets the page itself.
    if (msg == 0 && *status == 0) resetPage(c);
    return msg;
}

long cropCall(const CropCall& c, long* pStatus) {
    JLOG(kSrc, 1, "In\n");
    long status = 0, msg = 0;
    // Without NIDATA there is no id to work on, so the call ends with the result of the buffer
    // test.
    if (!c.ni) {
        msg = probe(c, &status);
        JLOG(kSrc, 1, "In: pSrc=%p, pDes=%p, pNi=%p, pulDesJFIFSize=%p, plDesStripHeight=%p\n", c.src,
             static_cast<void*>(c.pDes), static_cast<void*>(c.ni), static_cast<void*>(c.pulSize),
             static_cast<void*>(c.plStrip));
        JLOG(kSrc, 1, "Reset both side.\n");
        jpg::putStatus(pStatus, status);
        return msg;
    }
    NIDATA_OUTIMAGE& out = c.ni->OutImage;
    // The structure belongs to the caller, so these fields are changed only for the duration of
    // the call: rotation, edge cleanup and all crop bits but the canvas one are masked while work
    // runs, and the saved values go back on success and failure alike.
    const BYTE autoCrop = out.AutoCrop, rotate = out.Rotate, edge = out.EdgeCleanup;
    out.AutoCrop = autoCrop & NI_AUTOCROP_CANVAS;
    out.Rotate = 0;
    out.EdgeCleanup = 0;
    msg = probe(c, &status);
    if (msg == 0) {
        if (c.cont)
            JLOG(kSrc, 1, "In: pSrc=%p, pSrcRequest=%p, pDes=%p, pNi=%p, pulDesJFIFSize=%p, plDesStripHeight=%p\n", c.src,
                 c.request, static_cast<void*>(c.pDes), static_cast<void*>(c.ni), static_cast<void*>(c.pulSize),
                 static_cast<void*>(c.plStrip));
        else
            JLOG(kSrc, 1, "In: pSrc=%p, pDes=%p, pNi=%p, pulDesJFIFSize=%p, plDesStripHeight=%p\n", c.src,
                 static_cast<void*>(c.pDes), static_cast<void*>(c.ni), static_cast<void*>(c.pulSize),
                 static_cast<void*>(c.plStrip));
        JLOG(kSrc, 3, "In: pNi->InImage.ScanType=%d, pNi->InImage.ScanMode=%d\n", c.ni->InImage.ScanType,
             c.ni->InImage.ScanMode);
        JLOG(kSrc, 3, "In: pNi->InImage.CurPages=%d\n", c.ni->InImage.CurPages);
        if (!c.cont) JLOG(kSrc, 3, "In: pNi->OutImage.OutMode=%d\n", out.OutMode);
        msg = work(c, &status);
    }
    // Any nonzero message, positive ones included, ends the page: its counter is cleared and its
    // record released.
    if (msg != 0) resetPage(c);
    out.AutoCrop = autoCrop;
    out.Rotate = rotate;
    out.EdgeCleanup = edge;
    jpg::putStatus(pStatus, status);
    JLOG(kSrc, 1, "Out: Msg=%ld, Status=%ld\n", msg, status);
    return msg;
}
}  // namespace

KS_CROP_EXPORT long JpegCropEx(void* pSrc, void** pDes, NIDATA* pNi, DOCUMENTINFO* pDocInfo,
                               unsigned long* pulDesJFIFSize, long* pStatus, unsigned long ulSrcJFIFSize,
                               long* plDesStripHeight) {
    // The initialiser is positional, so it must follow the field order of CropCall; nullptr, 0, 0
    // are the request buffer, its size and its line count.
    return cropCall(CropCall{false, pSrc, pDes, pNi, pDocInfo, pulDesJFIFSize, ulSrcJFIFSize, nullptr, 0, 0,
                             plDesStripHeight},
                    pStatus);
}

KS_CROP_EXPORT long JpegCrop(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize, long* pStatus,
                             unsigned long ulSrcJFIFSize, long* plDesStripHeight) {
    return JpegCropEx(pSrc, pDes, pNi, nullptr, pulDesJFIFSize, pStatus, ulSrcJFIFSize, plDesStripHeight);
}

KS_CROP_EXPORT long JpegCropContEx(void* pSrc, void** pDes, NIDATA* pNi, DOCUMENTINFO* pDocInfo,
                                   unsigned long* pulDesJFIFSize, long* pStatus, unsigned long ulSrcJFIFSize,
                                   void* pSrcRequest, unsigned long ulSrcRequestJFIFSize, long lSrcRequestLines,
                                   long* plDesStripHeight) {
    // The leading true selects the second counter table, the request test and the looser id rule.
    return cropCall(CropCall{true, pSrc, pDes, pNi, pDocInfo, pulDesJFIFSize, ulSrcJFIFSize, pSrcRequest,
                             ulSrcRequestJFIFSize, lSrcRequestLines, plDesStripHeight},
                    pStatus);
}

KS_CROP_EXPORT long JpegCropCont(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize, long* pStatus,
                                 unsigned long ulSrcJFIFSize, void* pSrcRequest, unsigned long ulSrcRequestJFIFSize,
                                 long lSrcRequestLines, long* plDesStripHeight) {
    return JpegCropContEx(pSrc, pDes, pNi, nullptr, pulDesJFIFSize, pStatus, ulSrcJFIFSize, pSrcRequest,
                          ulSrcRequestJFIFSize, lSrcRequestLines, plDesStripHeight);
}
