// jpgPVSetInput and jpgPVFinishInput: one input strip into the queue of a
// crop id, and the flush of raw lines still waiting at the end of a page.
#include "crop_input.h"

#include "../facade/facade.h"
#include "../ks_jpeg.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "crop_ids.h"
#include "crop_quality.h"
#include "jpeg_strip_join.h"
#include "raw_line_encoder.h"

#include <algorithm>
#include <cstring>

namespace {
using jpgcrop::kSrc;

struct Failure {
    long msg;
    long status;
};

// What one call is about, kept together for the helpers.
struct InputCall {
    uint8_t* pbyId;
    long side, isJpeg, direct, compact, jpegOut;
    uint8_t quality;
    const uint8_t* src;
    unsigned long size;
    // When jpgPVFinishInput builds the record, height and widthStep are 0 and src is null, so
    // helpers reached from there must not use them.
    long bits, channelSeq, width, height, widthStep, xRes, yRes;
};

// Lines of a page with raw output also wait as JPEG, at a fixed quality. Buffer setup and encoding
// both ask here, so that the chunk height and the encoder work from the same quality.
uint8_t chunkQuality(const InputCall& c) { return c.jpegOut ? c.quality : jpgcrop::kQualityRawWait; }

// Also ends successful calls, with both values 0, so the caller's status is written either way.
long fail(long* pStatus, long msg, long status) {
    jpg::putStatus(pStatus, status);
    return msg;
}

void logEntry(const InputCall& c, long* pStatus) {
    JLOG(kSrc, 3, "In: pbyId=%p, lIsRearSide=%ld, lIsJpeg=%ld\n", static_cast<void*>(c.pbyId), c.side, c.isJpeg);
    JLOG(kSrc, 3, "In: lDoDirectJpegOut=%ld, lIsCompactMode=%ld\n", c.direct, c.compact);
    JLOG(kSrc, 3, "In: lIsJpegOut=%ld, byJpegQuality=%d\n", c.jpegOut, c.quality);
    JLOG(kSrc, 3, "In: pSrc=%p, ulSrcJFIFSize=%lu\n", static_cast<const void*>(c.src), c.size);
    JLOG(kSrc, 3, "In: lBitsPerPixel=%ld, lWidth=%ld, lHeight=%ld, lWidthStep=%ld\n", c.bits, c.width, c.height,
         c.widthStep);
    JLOG(kSrc, 3, "In: lResolutionX=%ld, lResolutionY=%ld\n", c.xRes, c.yRes);
    JLOG(kSrc, 3, "In: pStatus=%p\n", static_cast<void*>(pStatus));
}

// Collects what the join needs to know about a JPEG strip. The size is checked before any parsing,
// and each refusal sets its own status.
long readStripFacts(const InputCall& c, StripFacts* s, long* status) {
    if (c.size < static_cast<unsigned long>(jpgcrop::kMinStripBytes)) {
        JLOG(kSrc, 1, "Error!!Illegal input buffer: pSrc=%p, ulSrcJFIFSize=%lu\n", static_cast<const void*>(c.src), c.size);
        *status = jpg::kStWrongArgument;
        return jpg::kMsgBadValue;
    }
    long mcuW = 0;
    long msg = jpgGetJFIFImageInfo(c.src, c.size, &s->bits, &s->width, &s->height, &s->xRes, &s->yRes,
                                   &s->mcuCount, &s->stripCount, &s->stripMcuCount, &mcuW, &s->mcuHeight, status);
    if (msg != 0) {
        JLOG(kSrc, 1, "Error!! Out=%ld, Status=%ld\n", msg, *status);
        return msg;
    }
    if (s->bits != 8 && s->bits != 24 && s->bits != 32) {
        JLOG(kSrc, 1, "Error!!Bad value: BitsPerPixel=%ld\n", s->bits);
        *status = jpg::kStUnsupportedBits;
        return jpg::kMsgNotSupported;
    }
    if (s->width < 1 || s->height < 1 || s->xRes < 1 || s->yRes < 1) {
        JLOG(kSrc, 1, "Error!!Illegal input parameters.\n");
        *status = jpg::kStWrongArgument;
        return jpg::kMsgBadValue;
    }
    JLOG(kSrc, 3, "Detect tag of JFIF\n");
    // Two separate header readers must report the same width and height; a strip on which they
    // differ is refused.
    if (!parseStripLayout(c.src, c.size, jpgcrop::kStripHeaderScan, &s->layout) ||
        s->layout.width != static_cast<uint32_t>(s->width) || s->layout.height != static_cast<uint32_t>(s->height)) {
        JLOG(kSrc, 1, "Error!!Unsupport Jpeg image format.\n");
        *status = jpg::kStWrongArgument;
        return jpg::kMsgNotSupported;
    }
    *status = 0;
    return jpg::kMsgOk;
}

// One kind and format of input per page: a strip or run of lines that does
// not match what the page holds would be joined at the wrong line size.
bool matchesPage(const JPGCROP* rec, const InputCall& c, const StripFacts* s) {
    if (c.isJpeg) {
        // An empty queue accepts any strip. The first chunk encoded from raw lines passes here
        // too, while pRawLines is already set.
        if (!rec->pFirst) return true;
        return rec->bIsJpegInput == 1 && rec->nImageWidth == s->width && rec->nChannels == s->bits / 8;
    }
    // While raw lines are being collected, the raw format of the source decides, not that of the
    // chunks queued so far.
    if (rec->pRawLines || rec->nRawBits != 0)
        return rec->nImageWidth == c.width && rec->nRawBits == c.bits && rec->nRawChannelSeq == c.channelSeq;
    if (!rec->pFirst) return true;
    // Raw lines after a flush, or after JPEG strips: the queue holds JPEG, and since 32-bit lines
    // are encoded as 24-bit ones, the match is against 3 channels.
    if (rec->bIsJpegInput) return rec->nImageWidth == c.width && rec->nChannels == (c.bits == 8 ? 1 : 3);
    // Raw pieces are stored in their own format, so depth and channel order must both match.
    return rec->nImageWidth == c.width && rec->nChannels == c.bits / 8 && rec->nChannelSeq == c.channelSeq;
}

long queueJpegStrip(const InputCall& c, JPGCROP* rec, long* status) {
    StripFacts s;
    long msg = readStripFacts(c, &s, status);
    if (msg != 0) return msg;
    if (!matchesPage(rec, c, &s)) {
        JLOG(kSrc, 1, "Error!!Illegal input parameters.\n");
        *status = jpg::kStUnsupportedField;
        return jpg::kMsgBadValue;
    }
    JoinRequest r{};
    r.isJpeg = true;
    r.directOut = c.direct != 0;
    r.compact = c.compact != 0;
    r.src = c.src;
    r.size = c.size;
    // Points to a local and is valid only until jpgPVJoinInput returns. The raw fields of the
    // request stay zero, as the strip facts replace them.
    r.strip = &s;
    return jpgPVJoinInput(*c.pbyId, rec, r, status);
}

// Bytes of a line without padding, rounded up: 101 pixels at 24 bits take 303.
long packedLine(long bits, long width) { return (bits * width + 7) / 8; }

// Encodes lines as one JFIF and queues it under the same id by a nested call.
long encodeAndQueue(const InputCall& c, const RawLines& lines, long* status) {
    void* jfif = nullptr;
    unsigned long size = 0;
    long w = 0, h = 0;
    long msg = jpgPVEncodeRawLines(lines, chunkQuality(c), &jfif, &size, status, &w, &h);
    if (msg != 0) {
        JLOG(kSrc, 1, "Error!!Jpeg encoder failed: Out=%ld, Status=%ld\n", msg, *status);
        return msg;
    }
    // Colour chunks count as 24 bits even when the source lines have 32.
    const long bits = lines.bitsPerPixel == 8 ? 8 : 24;
    // The nested call passes lIsJpeg = 1 and so takes the strip path, which cannot come back here.
    // If it fails with a negative message it resets the record and sets *pbyId to 0, so callers
    // must not go on using their record pointer.
    msg = jpgPVSetInput(c.pbyId, c.side, 1, c.jpegOut != 0, c.compact, c.jpegOut, c.quality, jfif, size, bits,
                        lines.bitsPerPixel == 8 ? 0 : 1, w, h, packedLine(bits, w), lines.xRes, lines.yRes, status);
    // Freed whether or not the queuing worked, so the queue must not keep a pointer into this
    // buffer.
    FreeMemory(jfif);
    if (msg != 0) JLOG(kSrc, 1, "Error!!Jpeg encoder failed: Out=%ld, Status=%ld\n", msg, *status);
    return msg;
}

// Sets up the buffer in which raw lines wait for a full chunk.
long setUpRawBuffer(const InputCall& c, JPGCROP* rec, long* status) {
    rec->nResolutionX = static_cast<int32_t>(c.xRes);
    rec->nResolutionY = static_cast<int32_t>(c.yRes);
    rec->nImageWidth = static_cast<int32_t>(c.width);
    // Lines wait packed, so this can be smaller than the caller's widthStep.
    rec->nImageWidthStep = static_cast<int32_t>(packedLine(c.bits, c.width));
    rec->nRawLinesMax = jpgPVRawLinesMax(c.width, mcuHeightFor(c.bits, chunkQuality(c)));
    rec->nRawLines = 0;
    // Channels and channel order describe the chunks to come, where 32-bit input ends up with 3
    // channels; nRawBits and nRawChannelSeq keep the source format for matchesPage and
    // waitingLines.
    rec->nChannels = c.bits == 8 ? 1 : 3;
    rec->nDepth = 8;
    rec->nChannelSeq = c.bits == 8 ? 0 : 1;
    rec->nRawBits = static_cast<int32_t>(c.bits);
    rec->nRawChannelSeq = static_cast<int32_t>(c.channelSeq);
    uint64_t bytes = 0;
    // The line count is tested before its cast to unsigned, where a negative value would turn
    // huge, and the product is checked for overflow before anything is allocated.
    if (rec->nRawLinesMax < 1 ||
        !jpg::sizeProduct(static_cast<uint64_t>(rec->nRawLinesMax) + 16, packedLine(c.bits, c.width), &bytes) ||
        !(rec->pRawLines = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, bytes, 0)))) {
        JLOG(kSrc, 1, "Low memory. Size = %llu.\n", static_cast<unsigned long long>(bytes));
        *status = jpg::kStNoMemory;
        return jpg::kMsgNoMemory;
    }
    JLOG(kSrc, 4, "AllocateMemory. pPtr=%p, Size=%u.\n", static_cast<void*>(rec->pRawLines), static_cast<unsigned>(bytes));
    return jpg::kMsgOk;
}

// A view of the record's buffer, not a copy: it is valid only as long as pRawLines is.
RawLines waitingLines(const JPGCROP* rec, long lines) {
    const long bits = rec->nRawBits;
    return RawLines{rec->pRawLines, lines, packedLine(bits, rec->nImageWidth), bits, rec->nRawChannelSeq,
                    rec->nImageWidth, rec->nResolutionX, rec->nResolutionY};
}

// Feeds lines through the waiting buffer; whole chunks that arrive while the
// buffer is empty are encoded straight from the source. The record may be
// reset by a failed nested call, so it is looked up afresh after each one.
long feedRawLines(const InputCall& c, const uint8_t* src, long lines, long stride, long* status) {
    const long L = packedLine(c.bits, c.width);
    while (lines > 0) {
        JPGCROP* rec = jpgCropRecord(*c.pbyId);
        // A reset id is 0, and its record has no buffer, so the loop stops here instead of writing
        // through a null pointer.
        if (!rec || !rec->pRawLines) {
            *status = jpg::kStWrongSequence;
            return jpg::kMsgFailure;
        }
        const long max = rec->nRawLinesMax;
        long msg = 0;
        // With chunks of 64 lines and an empty buffer, 150 lines give two chunks straight from the
        // source, and the last 22 wait. If lines are already waiting, the buffer is filled first,
        // which keeps the page in order.
        if (rec->nRawLines == 0 && lines >= max) {
            msg = encodeAndQueue(c, RawLines{src, max, stride, c.bits, c.channelSeq, c.width, c.xRes, c.yRes}, status);
            src += max * stride;
            lines -= max;
        } else {
            // Takes no more than the free space, so the buffer never holds more than max lines.
            const long n = std::min(lines, max - rec->nRawLines);
            // Copied line by line because the source stride may include padding that the buffer
            // leaves out.
            for (long i = 0; i < n; ++i)
                std::memcpy(rec->pRawLines + (rec->nRawLines + i) * L, src + i * stride, L);
            rec->nRawLines += static_cast<int32_t>(n);
            src += n * stride;
            lines -= n;
            if (rec->nRawLines == max) {
                msg = encodeAndQueue(c, waitingLines(rec, max), status);
                // The lines are marked as used only after encoding, and through a new lookup,
                // because the nested call may have released the record.
                if (JPGCROP* again = jpgCropRecord(*c.pbyId)) again->nRawLines = 0;
            }
        }
        if (msg != 0) return msg;
    }
    return jpg::kMsgOk;
}

// Raw pieces queued while the page was short are turned into JPEG chunks
// under a fresh id once the page turns long.
long convertRawPieces(const InputCall& c, long* status) {
    JPGCROP* rec = jpgCropRecord(*c.pbyId);
    // The list and its line size are taken out before the reset, which frees whatever the record
    // still holds and zeroes its fields.
    JPGIMAGE* old = rec->pFirst;
    const long oldStep = rec->nImageWidthStep;
    rec->pFirst = nullptr;
    jpgPVReset(c.pbyId, 0);
    // The caller's id byte may hold another number after this, so record pointers obtained earlier
    // are stale.
    long msg = jpgPVAssignedImageId(c.pbyId, status);
    if (msg == 0) msg = setUpRawBuffer(c, jpgCropRecord(*c.pbyId), status);
    JPGIMAGE* piece = old;
    while (msg == 0 && piece) {
        if (!piece->pMemory || piece->nLines < 1 || oldStep < 1) {
            JLOG(kSrc, 1, "Error!!Illegal input parameters.\n");
            *status = -1009;
            msg = jpg::kMsgDamaged;
            break;
        }
        msg = feedRawLines(c, piece->pMemory, piece->nLines, oldStep, status);
        // Each piece is freed as soon as it has been fed, even if feeding failed. Its link is cut
        // first, because jpgPVFreePieces follows pNext and would free the rest of the list as
        // well.
        JPGIMAGE* next = piece->pNext;
        piece->pNext = nullptr;
        jpgPVFreePieces(piece);
        piece = next;
    }
    // After a failure this frees the pieces not yet reached; after success piece is null and
    // nothing happens.
    jpgPVFreePieces(piece);
    return msg;
}

long queueRawLines(const InputCall& c, JPGCROP* rec, long* status) {
    if (c.bits != 8 && c.bits != 24 && c.bits != 32) {
        JLOG(kSrc, 1, "Error!!Bad value: BitsPerPixel=0x%ld\n", c.bits);
        *status = jpg::kStUnsupportedBits;
        return jpg::kMsgNotSupported;
    }
    if (c.width < 1 || c.height < 1 || c.xRes < 1 || c.yRes < 1 || c.widthStep < c.bits * c.width / 8) {
        JLOG(kSrc, 1, "Error!!Illegal input parameters.\n");
        *status = jpg::kStWrongArgument;
        return jpg::kMsgBadValue;
    }
    if (!matchesPage(rec, c, nullptr)) {
        JLOG(kSrc, 1, "Error!!Illegal input parameters.\n");
        *status = jpg::kStUnsupportedField;
        return jpg::kMsgBadValue;
    }
    // Once a page holds JPEG chunks or has a waiting buffer it stays in that mode, whatever the
    // height of later strips.
    const bool jpegMode = rec->bIsJpegInput == 1 || rec->pRawLines;
    // Measures the page including this strip in inches: 2400 queued lines plus 600 new ones at 300
    // dpi make 10.
    const bool turnsLong = (rec->nImageHeight + c.height) / static_cast<double>(c.yRes) >= jpgcrop::kRawModeInches;
    // Short pages outside compact mode are queued as raw pieces, with no encoding at all.
    if (!jpegMode && !c.compact && !turnsLong) {
        JoinRequest r{};
        r.isJpeg = false;
        r.directOut = c.direct != 0;
        r.compact = false;
        r.src = c.src;
        r.bits = c.bits;
        r.channelSeq = c.channelSeq;
        r.width = c.width;
        r.height = c.height;
        r.widthStep = c.widthStep;
        r.xRes = c.xRes;
        r.yRes = c.yRes;
        return jpgPVJoinInput(*c.pbyId, rec, r, status);
    }
    long msg = 0;
    // Three cases: raw pieces already queued are converted, a page without a buffer gets one, and
    // an existing buffer is used as it is. After a conversion rec may be stale, so the feed below
    // works from the id alone.
    if (rec->pFirst && !rec->bIsJpegInput) msg = convertRawPieces(c, status);
    else if (!rec->pRawLines) msg = setUpRawBuffer(c, rec, status);
    if (msg != 0) return msg;
    return feedRawLines(c, c.src, c.height, c.widthStep, status);
}
}  // namespace

long jpgPVSetInput(uint8_t* pbyId, long lIsRearSide, long lIsJpeg, long lDoDirectJpegOut, long lIsCompactMode,
                   long lIsJpegOut, uint8_t byJpegQuality, const void* pSrc, unsigned long ulSrcJFIFSize,
                   long lBitsPerPixel, long lChannelSeq, long lWidth, long lHeight, long lWidthStep,
                   long lResolutionX, long lResolutionY, long* pStatus) {
    // Positional, and most fields are of type long, so a swapped pair would compile without
    // complaint; keep this in the field order of InputCall.
    const InputCall c{pbyId, lIsRearSide, lIsJpeg, lDoDirectJpegOut, lIsCompactMode, lIsJpegOut, byJpegQuality,
                      static_cast<const uint8_t*>(pSrc), ulSrcJFIFSize, lBitsPerPixel, lChannelSeq, lWidth,
                      lHeight, lWidthStep, lResolutionX, lResolutionY};
    logEntry(c, pStatus);
    long status = 0, msg = 0;
    if (!pbyId) {
        JLOG(kSrc, 1, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void*>(pbyId));
        JLOG(kSrc, 1, "Reset JpegCrop: IsRearSide=%ld, msg=%ld, lStatus=%ld\n", lIsRearSide, jpg::kMsgFailure, jpg::kStWrongSequence);
        return fail(pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    }
    if (*pbyId > jpgcrop::kMaxCropId) {
        JLOG(kSrc, 1, "Error!!Illegal image Id: byId=%d\n", *pbyId);
        JLOG(kSrc, 1, "Reset JpegCrop: IsRearSide=%ld, msg=%ld, lStatus=%ld\n", lIsRearSide, jpg::kMsgFailure, jpg::kStWrongSequence);
        return fail(pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    }
    JPGCROP* rec = jpgCropRecord(*pbyId);
    if (!pSrc) {
        JLOG(kSrc, 1, "Error!!Illegal input buffer: pSrc=%p, ulSrcJFIFSize=%lu\n", pSrc, ulSrcJFIFSize);
        msg = jpg::kMsgIllegalBuffers;
        status = jpg::kStIllegalBuffers;
    } else {
        msg = lIsJpeg ? queueJpegStrip(c, rec, &status) : queueRawLines(c, rec, &status);
    }
    // Only negative messages drop the page. The reset frees all queued pieces and sets the
    // caller's id to 0.
    if (msg < 0) {
        JLOG(kSrc, 1, "Reset JpegCrop: IsRearSide=%ld, msg=%ld, lStatus=%ld\n", lIsRearSide, msg, status);
        jpgPVReset(pbyId, 0);
    }
    JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", msg, status);
    return fail(pStatus, msg, status);
}

// Encodes the lines still waiting, whatever their number, as a last shorter chunk and then drops
// the waiting buffer. With no lines waiting it only does the second part.
long jpgPVFinishInput(uint8_t* pbyId, long lIsRearSide, long lIsJpegOut, uint8_t byJpegQuality, long* pStatus) {
    JLOG(kSrc, 3, "In: pbyId=%p, lIsRearSide=%ld\n", static_cast<void*>(pbyId), lIsRearSide);
    JLOG(kSrc, 3, "In: lIsJpegOut=%ld, byJpegQuality=%d\n", lIsJpegOut, byJpegQuality);
    JLOG(kSrc, 3, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    if (!pbyId) {
        JLOG(kSrc, 1, "Error!!Illegal image Id: pbyId=%p\n", static_cast<void*>(pbyId));
        return fail(pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    }
    if (*pbyId > jpgcrop::kMaxCropId) {
        JLOG(kSrc, 1, "Error!!Illegal image Id: byId=%d\n", *pbyId);
        return fail(pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    }
    JPGCROP* rec = jpgCropRecord(*pbyId);
    long msg = 0, status = 0;
    if (rec->pRawLines && rec->nRawLines > 0) {
        // Format and width come from the record, because the caller of this function passes no
        // description of the lines.
        const InputCall c{pbyId, lIsRearSide, 0, 0, 1, lIsJpegOut, byJpegQuality, nullptr, 0, rec->nRawBits,
                          rec->nRawChannelSeq, rec->nImageWidth, 0, 0, rec->nResolutionX, rec->nResolutionY};
        const RawLines lines = waitingLines(rec, rec->nRawLines);
        // Cleared after the view has taken the count, so the same lines cannot be encoded twice.
        // The buffer itself must stay until encodeAndQueue has returned.
        rec->nRawLines = 0;
        msg = encodeAndQueue(c, lines, &status);
        if (msg != 0) JLOG(kSrc, 1, "Error!!Input failed: Out=%ld, Status=%ld\n", msg, status);
    }
    // Looked up again because a failed nested call may have set the id to 0. Clearing nRawBits
    // together with the buffer makes matchesPage compare later raw lines with the queued chunks,
    // and queueRawLines then sets up a new buffer.
    if (JPGCROP* again = jpgCropRecord(*pbyId)) {
        again->pRawLines = static_cast<uint8_t*>(FreeMemoryInternal(again->pRawLines));
        again->nRawLines = 0;
        again->nRawLinesMax = 0;
        again->nRawBits = 0;
        again->nRawChannelSeq = 0;
    }
    if (msg < 0) {
        JLOG(kSrc, 1, "Reset JpegCrop: IsRearSide=%ld, msg=%ld, lStatus=%ld\n", lIsRearSide, msg, status);
        jpgPVReset(pbyId, 0);
    }
    JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", msg, status);
    return fail(pStatus, msg, status);
}
