// jpgPVJpegCropStrip: the page queued under a crop id, in one call when it
// can be made whole, otherwise strip by strip (Status -1036 while more
// follow).
#include <algorithm>
#include <cstring>

#include "../facade/facade.h"
#include "../ks_jpeg.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "crop_ids.h"
#include "crop_input.h"
#include "crop_types.h"
#include "destination_check.h"
#include "page_description.h"
#include "page_output.h"
#include "pixel_layout.h"
#include "strip_crop_engine.h"

namespace {
using jpgcrop::kSrc;

// Sets the status and returns the message in one step. Message 0 with a non-zero status is a valid
// pair: it is how pieceByPiece announces further strips.
long fail(long* pStatus, long msg, long status) {
    jpg::putStatus(pStatus, status);
    return msg;
}

// The arguments of one jpgPVJpegCropStrip call, bundled so that the whole-page attempts and the
// strip output see the same pointers. pDes, plStrip and ni have been checked for null by then,
// while pulSize and doc may still be null.
struct PageCall {
    void** pDes;
    unsigned long* pulSize;
    long* plStrip;
    NIDATA* ni;
    DOCUMENTINFO* doc;
    // The request fields and contScan are not used by the strip code itself; they are passed on to
    // jpgPVJpegCrop.
    void* request;
    unsigned long requestSize;
    long requestLines;
    long contScan;
};

// The channel count is tested first, so a grey record is grey whatever its sequence code says. A
// colour code other than 2 or 5 falls back to 24-bit RGB.
BYTE modeForRecord(const JPGCROP* rec) {
    if (rec->nChannels == 1) return NI_MODE_GRAY;
    if (rec->nChannelSeq == 2) return NI_MODE_RGBX32;
    if (rec->nChannelSeq == 5) return NI_MODE_XRGB32;
    return NI_MODE_RGB24;
}

// Decodes every JPEG piece into one page buffer; false when any piece does
// not have the page's geometry or does not decode.
bool decodeWhole(const JPGCROP* rec, uint8_t* page) {
    // Counts the pieces that decoded well. Leaving the loop early, or a chain shorter than
    // nImageStripNum, leaves it too low, and the test after the loop turns that into false.
    int count = 0;
    uint8_t* at = page;
    for (const JPGIMAGE* p = rec->pFirst; p && count < rec->nImageStripNum; p = p->pNext, ++count) {
        long bits = 0, w = 0, h = 0;
        long st = 0;
        // The header is compared before decoding because the decoder writes straight into the
        // page: the width must be the page's, the height must be the lines noted for the piece,
        // and 8 bits must go with one channel.
        if (jpgGetJFIFImageInfo(p->pMemory, static_cast<unsigned long>(p->nImageSize), &bits, &w, &h, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &st) != 0 ||
            w != rec->nImageWidth || h != p->nLines || (bits == 8) != (rec->nChannels == 1))
            break;
        // Each piece gets a fresh, zeroed description, so nothing from the previous piece or from
        // the caller's description reaches the decoder.
        NIDATA d;
        std::memset(&d, 0, sizeof d);
        void* dst = at;
        unsigned long size = static_cast<unsigned long>(p->nImageSize);
        if (JpegDecoder(p->pMemory, &dst, &d, &size, &st) != 0 ||
            static_cast<long>(d.InImage.BytesPerLine) > rec->nImageWidthStep) {
            JLOG(kSrc, 1, "Jpeg failed! Don't support single cropping and deskewing.\n");
            break;
        }
        // The next piece starts right below this one. After pieces of 1000 and 1000 lines with a
        // step of 7500 bytes, the third begins at byte 15000000. The 64-bit cast keeps the product
        // from overflowing a 32-bit long.
        at += static_cast<int64_t>(p->nLines) * rec->nImageWidthStep;
    }
    if (count < rec->nImageStripNum) {
        JLOG(kSrc, 1, "Don't support single cropping and deskewing.\n");
        return false;
    }
    return true;
}

// Copies the results of a one-shot run on a copy back into the caller's
// description.
void takeResults(PageCall& c, const NIDATA& copy, const DOCUMENTINFO& doc) {
    // The caller may pass no document info. The one-shot run always gets a local one, so the angle
    // is copied only when there is somewhere to put it.
    if (c.doc) c.doc->fSkewedAngle = doc.fSkewedAngle;
    c.ni->OutImage.OutMode = copy.OutImage.OutMode;
    // The finished height is also reported as the strip height, since the whole page is given out
    // as a single strip.
    c.ni->OutImage.ImageWidth = copy.OutImage.ImageWidth;
    c.ni->OutImage.ImageHeight = copy.OutImage.ImageHeight;
    *c.plStrip = copy.OutImage.ImageHeight;
}

// A copy of the description that asks the one-shot path for a raw result
// of its own (no canvas, no compression, output layout = input layout).
void askForRawResult(NIDATA* copy) {
    // Only the canvas bit goes; a request for document cropping stays and is met by the one-shot
    // run. The canvas is applied later, when the re-queued page is given out.
    copy->OutImage.AutoCrop = static_cast<BYTE>(copy->OutImage.AutoCrop & ~NI_AUTOCROP_CANVAS);
    // The output code treats 2 as JPEG, so 0 makes the result raw and lets the caller of the
    // one-shot path pass a null size pointer.
    copy->OutImage.Gray.Compression = 0;
    copy->OutImage.Color.Compression = 0;
    // Replaces the whole OutMode, flags included, with the input's mode bits.
    copy->OutImage.OutMode = static_cast<WORD>(copy->InImage.ScanMode & NI_MODE_MASK);
}

// A canvas page of 42 inches or more is queued again as the raw result,
// under a new id, and then given out by the strip engine.
bool requeueRaw(PageCall& c, const NIDATA& copy, void* result, long* msg, long* status) {
    // From here the caller's own description is rewritten to describe the raw result, so the
    // settings it arrived with are gone once this function has run, even when queuing fails.
    NIDATA* ni = c.ni;
    NIDATA_INIMAGE& in = ni->InImage;
    const long w = copy.OutImage.ImageWidth, h = copy.OutImage.ImageHeight;
    // The result is raw, so only the mode bits are taken over and the JPEG flag stays behind.
    in.ScanMode = copy.InImage.ScanMode & NI_MODE_MASK;
    in.SamplePerPixel = copy.InImage.SamplePerPixel;
    in.BitsPerPixel = copy.InImage.BitsPerPixel;
    in.x = in.y = 0;
    in.Pixel = static_cast<DWORD>(w);
    in.Line = static_cast<DWORD>(h);
    in.XRes = copy.InImage.XRes;
    in.YRes = copy.InImage.YRes;
    // Packed line length: 2550 pixels of 24 bits give 7650 bytes.
    in.BytesPerLine = static_cast<DWORD>((in.BitsPerPixel * w + 7) / 8);
    // The one-shot run has already received these settings in its copy. The new page is queued for
    // the canvas alone, so they are cleared here and AutoCrop is replaced rather than extended.
    ni->OutImage.Rotate = 0;
    ni->OutImage.BadPixelRemoval = 0;
    ni->OutImage.Merge2Side = 0;
    ni->OutImage.EdgeCleanup = 0;
    ni->OutImage.AutoCrop = NI_AUTOCROP_CANVAS;
    // The side is 1 for ScanType 3, and for ScanType 2 on even pages: page 4 gives 1, page 5 gives
    // 0.
    const long side = in.ScanType == 3 || (in.ScanType == 2 && in.CurPages % 2 == 0);
    const bool grey = in.BitsPerPixel == 8;
    // Compression and quality come from the caller's description, which still holds the real
    // request; askForRawResult changed only the copy.
    const long jpegOut = grey ? ni->OutImage.Gray.Compression == 2 : ni->OutImage.Color.Compression == 2;
    const BYTE quality = grey ? ni->OutImage.Gray.JPEGQuality : ni->OutImage.Color.JPEGQuality;
    // A reference into the description, so the new id is visible to the caller and to
    // jpgPVJpegCropStrip as soon as it is assigned.
    BYTE& id = ni->OutImage.InternalUse;
    // The steps depend on their order: reset the old id, obtain a new one, queue the pixels under
    // it, then close the input. Later steps are skipped once one fails.
    jpgPVReset(&id, 0);
    *msg = jpgPVAssignedImageId(&id, status);
    if (*msg == 0) {
        const long m = jpgPVSetInput(&id, side, 0, 0, 0, jpegOut, quality, result, 0, in.BitsPerPixel, grey ? 0 : 1,
                                     w, h, in.BytesPerLine, in.XRes, in.YRes, status);
        if (m != 0 || jpgPVFinishInput(&id, side, jpegOut, quality, status) != 0) {
            JLOG(kSrc, 1, "Error!!\n");
            *msg = jpg::kMsgFailure;
            // Replaces whatever status the failing call left, so both kinds of queuing failure
            // look alike to the caller.
            jpg::putStatus(status, jpg::kStWrongSequence);
        }
    }
    // This function takes over the result buffer and frees it on success and on failure; callers
    // must not use or free it afterwards.
    FreeMemory(result);
    JLOG(kSrc, 3, "byId=%d\n", id);
    return *msg == 0;
}

// A canvas on several JPEG pieces of a page below 42 inches: decoded whole
// and made in one call. Returns true when it produced the page.
bool tryWholePage(PageCall& c, JPGCROP* rec, long* msg, long* status, bool* requeued) {
    // False with requeued unset means that this way does not apply, and the caller goes on with
    // strip output. Pages above the line limit are not decoded into one buffer.
    if (!rec->bIsJpegInput || rec->nImageHeight > jpgcrop::kWholeDecodeMaxLines) return false;
    // Measures the canvas asked for, not the scanned page: 12600 lines at 300 per inch are 42.0
    // inches. An unknown resolution gives 0 and so counts as short.
    const bool longCanvas = pageInches(c.ni->OutImage.ImageHeight, rec->nResolutionY) >= jpgcrop::kLongPageInches;
    uint64_t bytes = 0;
    uint8_t* page = nullptr;
    if (jpg::sizeProduct(rec->nImageHeight, rec->nImageWidthStep, &bytes))
        page = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, bytes, 0));
    // Too little memory is not an error here, because the page can still be made strip by strip.
    if (!page) return false;
    JLOG(kSrc, 7, "AllocateMemory. pSrcImageMem=%p, Size=%llu.\n", static_cast<void*>(page), static_cast<unsigned long long>(bytes));
    bool done = false;
    if (decodeWhole(rec, page)) {
        // The attempt works on a copy, so a failure leaves the caller's description as it was for
        // the strip output that follows.
        NIDATA copy = *c.ni;
        // The buffer now holds decoded pixels, so the JPEG flag and the old mode bits are cleared
        // and the mode is set from the channel count.
        copy.InImage.ScanMode = static_cast<BYTE>((copy.InImage.ScanMode & ~(NI_SCANMODE_JPEG | 0x07)) |
                                                  (rec->nChannels == 1 ? NI_MODE_GRAY : NI_MODE_RGB24));
        copy.InImage.BitsPerPixel = rec->nChannels == 1 ? 8 : 24;
        copy.InImage.SamplePerPixel = rec->nChannels == 1 ? 1 : 3;
        copy.InImage.x = copy.InImage.y = 0;
        copy.InImage.Pixel = static_cast<DWORD>(rec->nImageWidth);
        copy.InImage.Line = static_cast<DWORD>(rec->nImageHeight);
        copy.InImage.BytesPerLine = static_cast<DWORD>(rec->nImageWidthStep);
        copy.InImage.XRes = static_cast<WORD>(rec->nResolutionX);
        copy.InImage.YRes = static_cast<WORD>(rec->nResolutionY);
        DOCUMENTINFO doc;
        std::memset(&doc, 0, sizeof doc);
        if (longCanvas) {
            askForRawResult(&copy);
            // Starts as null so that the one-shot path allocates the raw result itself; requeueRaw
            // later frees it.
            void* result = nullptr;
            *msg = jpgPVJpegCrop(1, c.contScan, 0, page, 0, c.request, c.requestSize, c.requestLines, &result,
                                 nullptr, &copy, &doc, status);
            FreeMemoryInternal(page);
            // If the raw run fails, the page is still queued under its old id, so false sends it
            // to the strip output.
            if (*msg != 0) {
                FreeMemory(result);
                return false;
            }
            *requeued = true;
            // The result is inverted on purpose. A successful re-queue has not produced any output
            // yet, so it returns false and the strip engine goes on. A failed one returns true,
            // and the caller ends with the error in msg and status.
            return !requeueRaw(c, copy, result, msg, status);
        }
        *msg = jpgPVJpegCrop(1, c.contScan, rec->bDirectJpegOut, page, 0, c.request, c.requestSize, c.requestLines,
                             c.pDes, c.pulSize, &copy, &doc, status);
        if (*msg == 0) {
            // The copy carries the output mode and size, which the caller sees only from here on.
            takeResults(c, copy, doc);
            done = true;
        } else {
            JLOG(kSrc, 1, "Don't support single cropping and deskewing.\n");
        }
    }
    FreeMemoryInternal(page);
    return done;
}

// One piece below 42 inches goes through the one-shot path whole.
bool trySinglePiece(PageCall& c, JPGCROP* rec, long* msg, long* status, bool* requeued) {
    const JPGIMAGE* p = rec->pFirst;
    // Exactly one piece, and nothing given out yet. Once strip output has moved nNowPosOfImage,
    // the page must be finished the same way.
    if (!p || p->pNext || rec->nNowPosOfImage != 0) return false;
    if (pageInches(rec->nImageHeight, rec->nResolutionY) >= jpgcrop::kLongPageInches) return false;
    // The canvas bit is tested here because this function also serves pages without a canvas,
    // whose ImageHeight is not a request.
    const bool longCanvas =
        wantsCanvas(c.ni) && pageInches(c.ni->OutImage.ImageHeight, rec->nResolutionY) >= jpgcrop::kLongPageInches;
    NIDATA copy = *c.ni;
    NIDATA_INIMAGE& in = copy.InImage;
    // The input side is rebuilt from the record, not taken from the caller, since the record
    // describes the queued pixels. For JPEG input, jpgPVJpegCrop then replaces most of it from the
    // header.
    in.ScanMode = static_cast<BYTE>(modeForRecord(rec) | (rec->bIsJpegInput ? NI_SCANMODE_JPEG : 0));
    in.SamplePerPixel = static_cast<BYTE>(rec->nChannels);
    in.BitsPerPixel = static_cast<BYTE>(rec->nChannels * rec->nDepth);
    in.x = in.y = 0;
    in.BytesPerLine = static_cast<DWORD>(rec->nImageWidthStep);
    in.Pixel = static_cast<DWORD>(rec->nImageWidth);
    in.Line = static_cast<DWORD>(rec->nImageHeight);
    in.XRes = static_cast<WORD>(rec->nResolutionX);
    in.YRes = static_cast<WORD>(rec->nResolutionY);
    DOCUMENTINFO doc;
    std::memset(&doc, 0, sizeof doc);
    if (longCanvas) {
        askForRawResult(&copy);
        // This changes the record itself, not the copy. If the raw run fails, stripOutput will
        // therefore send a JPEG page through the engine instead of handing out its piece
        // unchanged.
        rec->bDirectJpegOut = 0;
        void* result = nullptr;
        *msg = jpgPVJpegCrop(1, c.contScan, 0, p->pMemory, static_cast<unsigned long>(p->nImageSize), c.request,
                             c.requestSize, c.requestLines, &result, nullptr, &copy, &doc, status);
        if (*msg != 0) {
            JLOG(kSrc, 1, "Don't support long page cropping on single strip.\n");
            FreeMemory(result);
            return false;
        }
        *requeued = true;
        // Inverted as in tryWholePage: true here means that the re-queue failed and the call must
        // end.
        return !requeueRaw(c, copy, result, msg, status);
    }
    // Remembered to tell a buffer allocated during the attempt from one the caller supplied.
    void* before = *c.pDes;
    *msg = jpgPVJpegCrop(1, c.contScan, rec->bDirectJpegOut != 0, p->pMemory,
                         static_cast<unsigned long>(p->nImageSize), c.request, c.requestSize, c.requestLines, c.pDes,
                         c.pulSize, &copy, &doc, status);
    if (*msg != 0) {
        JLOG(kSrc, 1, "Don't support long page cropping on single strip.\n");
        // Only a buffer that appeared during the attempt is freed. Putting the old pointer back
        // lets the strip output allocate or fill the destination as if nothing had been tried.
        if (*c.pDes != before) {
            FreeMemory(*c.pDes);
            *c.pDes = before;
        }
        return false;
    }
    if (c.doc) c.doc->fSkewedAngle = doc.fSkewedAngle;
    NIDATA_INIMAGE& mine = c.ni->InImage;
    mine.x = mine.y = 0;
    mine.ScanMode = static_cast<BYTE>(mine.ScanMode | (copy.InImage.ScanMode & NI_MODE_MASK));
    // Depth and samples come from the copy, because the one-shot path may have corrected them from
    // the JPEG header. The page size and line step below come from the record.
    mine.BitsPerPixel = copy.InImage.BitsPerPixel;
    mine.SamplePerPixel = copy.InImage.SamplePerPixel;
    mine.Pixel = static_cast<DWORD>(rec->nImageWidth);
    mine.Line = static_cast<DWORD>(rec->nImageHeight);
    mine.BytesPerLine = static_cast<DWORD>(rec->nImageWidthStep);
    mine.XRes = static_cast<WORD>(rec->nResolutionX);
    mine.YRes = static_cast<WORD>(rec->nResolutionY);
    takeResults(c, copy, doc);
    return true;
}

// The output side of strip delivery, with defaults for 8-bit grey. The pad values are the
// background colour that the engine receives for the canvas.
struct StripFormat {
    bool jpegOut = false;
    long quality = 0, outCode = 0, outBits = 8;
    long pad[3] = {0, 0, 0};
};

// The record's channel count chooses between the caller's grey and colour settings. The function
// also writes the mode it settled on back into OutMode, so it is more than a lookup.
StripFormat stripFormat(NIDATA* ni, const JPGCROP* rec) {
    StripFormat f;
    if (rec->nChannels == 1) {
        setOutModeLow(ni, NI_MODE_GRAY);
        f.outCode = 0;
        f.outBits = rec->nDepth;
        f.jpegOut = ni->OutImage.Gray.Compression == 2;
        f.quality = ni->OutImage.Gray.JPEGQuality;
        // Grey has one background value; it is repeated so that all three pad entries are defined.
        f.pad[0] = f.pad[1] = f.pad[2] = ni->OutImage.Gray.BackgroundColor;
        return f;
    }
    f.jpegOut = ni->OutImage.Color.Compression == 2;
    f.quality = ni->OutImage.Color.JPEGQuality;
    // The two 32-bit modes are honoured as asked. Any other request on a colour page becomes
    // 24-bit RGB, and OutMode is changed to say so.
    switch (ni->OutImage.OutMode & NI_MODE_MASK) {
    case NI_MODE_RGBX32: f.outCode = 2, f.outBits = 32; break;
    case NI_MODE_XRGB32: f.outCode = 5, f.outBits = 32; break;
    default: setOutModeLow(ni, NI_MODE_RGB24), f.outCode = 1, f.outBits = 24;
    }
    f.pad[0] = ni->OutImage.Color.BackgroundColorR;
    f.pad[1] = ni->OutImage.Color.BackgroundColorG;
    f.pad[2] = ni->OutImage.Color.BackgroundColorB;
    return f;
}

// Gives out the piece that holds nNowPosOfImage as it was queued.
long pieceByPiece(PageCall& c, JPGCROP* rec, const StripFormat& f, long* status) {
    // The first call for a page sets the output range to the full image. Later calls rely on these
    // record fields, so they are not set again.
    if (rec->nNowPosOfImage < 1) {
        rec->nRangeTop = rec->nRangeLeft = 0;
        rec->nRangeRight = rec->nImageWidth;
        rec->nRangeBottom = rec->nImageHeight;
        rec->nDesWidth = rec->nImageWidth;
        rec->nDesHeight = rec->nImageHeight;
        rec->nDesBytesPerLine = rec->nImageWidthStep;
    }
    const JPGIMAGE* p = rec->pFirst;
    long first = 0;
    // Walks to the piece holding the current line. With pieces of 1000, 1000 and 500 lines and a
    // position of 1000, the first is skipped because 0 + 1000 is not above 1000, and the second is
    // taken.
    while (p && first + p->nLines <= rec->nNowPosOfImage) {
        first += p->nLines;
        p = p->pNext;
    }
    // Also reached when the position lies beyond the last piece, for example on a further call
    // after the page has been given out.
    if (!p || !p->pMemory) {
        JLOG(kSrc, 1, "Error!! Out=%ld, Status=%ld\n", jpg::kMsgBadValue, jpg::kStWrongArgument);
        return fail(status, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    // JPEG pieces leave as complete streams. stripOutput comes here with JPEG input only when the
    // output is JPEG too, so pulSize has been checked for null.
    if (rec->bIsJpegInput) {
        const unsigned long size = static_cast<unsigned long>(p->nImageSize);
        if (!*c.pDes && !(*c.pDes = AllocateMemory(nullptr, size + jpgcrop::kPieceCopySlack, 0))) {
            JLOG(kSrc, 1, "Low memory!! Size=%lu\n", size + jpgcrop::kPieceCopySlack);
            return fail(status, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
        JPGCROP_CHECK_DESTINATION(*c.pDes, size);
        std::memcpy(*c.pDes, p->pMemory, size);
        *c.pulSize = size;
    } else {
        const long outLine = (rec->nDesWidth * f.outBits + 7) / 8;
        uint64_t bytes = 0;
        // Evaluated only when the caller gave no buffer. The request covers one line more than the
        // piece holds: a piece of 500 lines is allocated as 501.
        if (!*c.pDes && (!jpg::sizeProduct(static_cast<uint64_t>(p->nLines) + 1, outLine, &bytes) ||
                         !(*c.pDes = AllocateMemory(nullptr, bytes, 0)))) {
            JLOG(kSrc, 1, "Low memory!! Size=%llu\n", static_cast<unsigned long long>(bytes));
            return fail(status, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
        JPGCROP_CHECK_DESTINATION(*c.pDes, static_cast<size_t>(p->nLines) * static_cast<size_t>(outLine));
        PixelLayout li, lo;
        lookUpLayout(rec->nChannels, rec->nChannelSeq, &li);
        lookUpLayout(f.outBits / 8, f.outCode, &lo);
        // Source lines are nDesBytesPerLine apart, target lines are packed. Equal layouts are
        // copied by the line, limited to the shorter of the two lengths so that padding is not
        // written past the target line; otherwise the three samples are moved one by one.
        for (long y = 0; y < p->nLines; ++y) {
            const uint8_t* s = p->pMemory + y * static_cast<int64_t>(rec->nDesBytesPerLine);
            uint8_t* d = static_cast<uint8_t*>(*c.pDes) + y * outLine;
            if (sameLayout(li, lo)) std::memcpy(d, s, static_cast<size_t>(std::min<long>(rec->nDesBytesPerLine, outLine)));
            else
                for (long x = 0; x < rec->nDesWidth; ++x)
                    for (int k = 0; k < 3; ++k) d[x * lo.bytes + lo.places[k]] = s[x * li.bytes + li.places[k]];
        }
    }
    *c.plStrip = p->nLines;
    // The position lives in the record, so the next call with the same id continues after this
    // piece.
    rec->nNowPosOfImage += p->nLines;
    // With 2500 lines in all, positions 1000 and 2000 report that more strips follow. Reaching
    // 2500 reports 0, which ends the caller's loop.
    long st = jpg::kStMoreStrips;
    if (rec->nNowPosOfImage >= rec->nDesHeight) {
        rec->nNowPosOfImage = rec->nDesHeight;
        st = 0;
    }
    return fail(status, 0, st);
}

// Produces the next strip. The input description and format are worked out anew on each call,
// while progress through the page is kept in the record.
long stripOutput(PageCall& c, JPGCROP* rec, long* status) {
    NIDATA_INIMAGE& in = c.ni->InImage;
    in.BitsPerPixel = static_cast<BYTE>(rec->nChannels * rec->nDepth);
    in.SamplePerPixel = static_cast<BYTE>(rec->nChannels);
    in.x = in.y = 0;
    in.Pixel = static_cast<DWORD>(rec->nImageWidth);
    in.Line = static_cast<DWORD>(rec->nImageHeight);
    in.XRes = static_cast<WORD>(rec->nResolutionX);
    in.YRes = static_cast<WORD>(rec->nResolutionY);
    in.BytesPerLine = static_cast<DWORD>(rec->nImageWidthStep);
    const StripFormat f = stripFormat(c.ni, rec);
    // Checked before any output is made, so a missing size pointer does not move the position in
    // the record.
    if (f.jpegOut && !c.pulSize) {
        JLOG(kSrc, 1, "Error!!Bad value: pulDesJFIFSize=%p\n", static_cast<void*>(c.pulSize));
        return fail(status, jpg::kMsgBadValue, jpg::kStNullPointer);
    }
    const bool canvas = wantsCanvas(c.ni);
    // Pieces can be handed out as queued only without a canvas or document crop, and when input
    // and output are both JPEG or both raw. JPEG pieces also need bDirectJpegOut.
    const bool engine = canvas || (c.ni->OutImage.AutoCrop & NI_AUTOCROP_DOCUMENT) ||
                        (rec->bIsJpegInput != 0) != f.jpegOut || (rec->bIsJpegInput && !rec->bDirectJpegOut);
    long msg = 0;
    long w = 0, h = 0;
    if (engine) {
        long bpl = 0;
        if (canvas) {
            // The canvas size goes in through the same variables that bring the finished size
            // back; without a canvas they stay 0.
            w = c.ni->OutImage.ImageWidth;
            h = c.ni->OutImage.ImageHeight;
            bpl = (w * f.outBits + 7) / 8;
        }
        jpgEncoderRun();
        jpgDecoderRun();
        unsigned long size = 0;
        // A line limit per strip is given for JPEG output only; raw output passes 0.
        msg = JPGKSJpegCropStrip(1, c.ni->OutImage.AutoCrop & NI_AUTOCROP_DOCUMENT, canvas, rec->bIsJpegInput, rec,
                                 f.jpegOut, f.jpegOut ? jpgcrop::kMaxPieceLines : 0, f.quality, c.pDes, &size,
                                 f.outCode, f.pad, c.plStrip, &w, &h, &bpl, status);
        // Stopped before the message is tested, so the error return leaves neither of them
        // running.
        jpgEncoderStop();
        jpgDecoderStop();
        if (msg != 0) {
            JLOG(kSrc, 1, "Error!! Out=%ld, Status=%ld\n", msg, status ? *status : 0);
            return msg;
        }
        if (c.pulSize) *c.pulSize = size;
    } else {
        msg = pieceByPiece(c, rec, f, status);
        if (msg != 0) return msg;
        // These are the dimensions of the whole page. The lines in this strip are reported
        // separately through plStrip.
        w = rec->nDesWidth;
        h = rec->nDesHeight;
    }
    if (f.jpegOut) c.ni->OutImage.OutMode |= NI_OUTMODE_JPEG;
    c.ni->OutImage.ImageWidth = static_cast<DWORD>(w);
    c.ni->OutImage.ImageHeight = static_cast<DWORD>(h);
    if (c.doc) c.doc->fSkewedAngle = 0;
    // Message 0 does not mean that the page is complete; the status tells whether more strips
    // follow.
    return msg;
}
}  // namespace

// First tries to make the page in one call and falls back to strips. A caller repeats the call,
// with the id left in InternalUse, for as long as the status says that more strips follow.
long jpgPVJpegCropStrip(long lDoSetLongPage, long lIsContScan, void* pSrcRequest, unsigned long ulSrcRequestJFIFSize,
                        long lSrcRequestLines, void** pDes, unsigned long* pulDesJFIFSize, long* plDesStripHeight,
                        NIDATA* pNi, DOCUMENTINFO* pDocInfo, long* pStatus) {
    JLOG(kSrc, 3, "In: lDoSetLongPage=%ld, lIsContScan=%ld\n", lDoSetLongPage, lIsContScan);
    JLOG(kSrc, 3, "In: pSrcRequest=%p, ulSrcRequestJFIFSize=%lu, lSrcRequestLines=%ld\n", pSrcRequest,
         ulSrcRequestJFIFSize, lSrcRequestLines);
    JLOG(kSrc, 3, "In: pDes=%p, pNi=%p, pulDesJFIFSize=%p, plDesStripHeight=%p\n", static_cast<void*>(pDes),
         static_cast<void*>(pNi), static_cast<void*>(pulDesJFIFSize), static_cast<void*>(plDesStripHeight));
    if (pDes) JLOG(kSrc, 3, "In: pDes[0]=%p\n", *pDes);
    JLOG(kSrc, 3, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    if (!pNi) {
        JLOG(kSrc, 1, "Error!!Bad value: pNi=%p\n", static_cast<void*>(pNi));
        JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", jpg::kMsgBadValue, jpg::kStNullPointer);
        return fail(pStatus, jpg::kMsgBadValue, jpg::kStNullPointer);
    }
    // Not constant, unlike in the one-shot path: re-queuing gives the page a new id, which
    // replaces this one below.
    BYTE id = pNi->OutImage.InternalUse;
    JLOG(kSrc, 3, "byId=%d\n", id);
    JLOG(kSrc, 3, "In: AutoCrop=%d, Rotate=%d, EdgeCleanup=%d\n", pNi->OutImage.AutoCrop, pNi->OutImage.Rotate,
         pNi->OutImage.EdgeCleanup);
    if (wantsCanvas(pNi))
        JLOG(kSrc, 3, "In: FixedSizeCrop mode: ImageWidth=%d, ImageHeight=%d\n",
             static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
    if (id > jpgcrop::kMaxCropId) {
        JLOG(kSrc, 1, "Error!!Illegal image Id: byId=%d\n", id);
        JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", jpg::kMsgFailure, jpg::kStWrongSequence);
        return fail(pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    }
    JPGCROP* rec = jpgCropRecord(id);
    if (!pDes || !plDesStripHeight) {
        JLOG(kSrc, 1, "Error!!Illegal input buffer: nImageStripNum=%d, pDes=%p\n", rec->nImageStripNum,
             static_cast<void*>(pDes));
        JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", jpg::kMsgIllegalBuffers, jpg::kStIllegalBuffers);
        return fail(pStatus, jpg::kMsgIllegalBuffers, jpg::kStIllegalBuffers);
    }
    // Filled by position, so the order must follow the fields of PageCall.
    PageCall c{pDes, pulDesJFIFSize, plDesStripHeight, pNi, pDocInfo, pSrcRequest, ulSrcRequestJFIFSize,
               lSrcRequestLines, lIsContScan};
    long msg = 0, status = 0;
    bool done = false, requeued = false;
    // Several pieces under a canvas must be decoded into one page first. Everything else goes to
    // trySinglePiece, which turns down pages of more than one piece by itself.
    if (wantsCanvas(pNi) && rec->nImageStripNum > 1) done = tryWholePage(c, rec, &msg, &status, &requeued);
    else done = trySinglePiece(c, rec, &msg, &status, &requeued);
    if (requeued) {
        // The page now lies under a new id (or the re-queue failed).
        id = pNi->OutImage.InternalUse;
        rec = jpgCropRecord(id);
        // Here done means that the re-queue failed, so the call ends with that error. Otherwise
        // the record now describes the raw result, and the strip output below applies the canvas
        // to it.
        if (done || !rec) {
            JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", msg, status);
            return fail(pStatus, msg, status);
        }
    }
    if (!done) {
        // Drops the status of an attempt that did not work out; only the outcome of the strip
        // output is reported.
        status = 0;
        msg = stripOutput(c, rec, &status);
    }
    JLOG(kSrc, 3, "Out: *pDes=%p\n", *pDes);
    if (pulDesJFIFSize) JLOG(kSrc, 3, "Out: *pulDesJFIFSize=%lu\n", *pulDesJFIFSize);
    JLOG(kSrc, 3, "Out: *plDesStripHeight=%ld\n", *plDesStripHeight);
    JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", msg, status);
    // Leaves the id that is now valid in the description. After a re-queue, the following calls
    // must use the new one to reach the rest of the page.
    pNi->OutImage.InternalUse = id;
    return fail(pStatus, msg, status);
}
