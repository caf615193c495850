// jpgPVJpegCrop: one whole image out in one call, copied when input and
// output agree, made by the single-image engine otherwise.
#include <algorithm>
#include <cstring>

#include "../facade/facade.h"
#include "../ks_jpeg.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "crop_types.h"
#include "destination_check.h"
#include "page_description.h"
#include "page_output.h"
#include "pixel_layout.h"
#include "single_crop_engine.h"

namespace {
using jpgcrop::kSrc;

// Stores the status through the pointer and hands the message back, so that a return line sets
// both. Successful ends use it as well, with message 0.
long fail(long* pStatus, long msg, long status) {
    jpg::putStatus(pStatus, status);
    return msg;
}

// Reads a JPEG input's header into the description.
long describeJpegInput(NIDATA* ni, const void* src, unsigned long size, long* status) {
    // Starts at 0 so that a resolution the header call does not fill in fails the tests below and
    // leaves XRes and YRes alone.
    long bits = 0, w = 0, h = 0, xr = 0, yr = 0;
    const long msg = jpgGetJFIFImageInfo(src, size, &bits, &w, &h, &xr, &yr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, status);
    if (msg != 0) {
        JLOG(kSrc, 1, "Error!! Out=%ld, Status=%ld\n", msg, status ? *status : 0);
        return msg;
    }
    NIDATA_INIMAGE& in = ni->InImage;
    in.BitsPerPixel = static_cast<BYTE>(bits);
    // Only the JPEG flag of the old ScanMode is kept. The mode bits follow the header: 8 bits or
    // fewer is grey, anything deeper is 24-bit colour.
    in.ScanMode = static_cast<BYTE>((in.ScanMode & NI_SCANMODE_JPEG) | (bits <= 8 ? NI_MODE_GRAY : NI_MODE_RGB24));
    in.x = in.y = 0;
    in.Pixel = static_cast<DWORD>(w);
    in.Line = static_cast<DWORD>(h);
    if (xr > 0) in.XRes = static_cast<WORD>(xr);
    if (yr > 0) in.YRes = static_cast<WORD>(yr);
    // Whole bytes per pixel: 8 bits give 1 sample, 24 bits give 3.
    in.SamplePerPixel = static_cast<BYTE>(bits == 8 ? 1 : bits / 8);
    return 0;
}

// Moves the three samples of each pixel in place, in an order that reads
// every sample before it is overwritten.
void convertInPlace(uint8_t* buf, long lines, long pixels, long inStride, long outStride, const PixelLayout& in,
                    const PixelLayout& out) {
    // When pixels keep their size or grow, the walk starts at the last pixel. Going from 3 to 4
    // bytes, pixel 3 of a line is read at offset 9 and written to 12 to 15, where source pixel 4
    // and the start of pixel 5 lay, so those must have been moved first. Shrinking pixels need the
    // opposite order.
    const bool backwards = out.bytes >= in.bytes;
    for (long k = 0; k < lines; ++k) {
        const long y = backwards ? lines - 1 - k : k;
        for (long j = 0; j < pixels; ++j) {
            const long x = backwards ? pixels - 1 - j : j;
            const uint8_t* s = buf + y * inStride + x * in.bytes;
            // All three samples are read before the first write, because source and target pixel
            // may share bytes, as they do when only the sample order changes.
            const uint8_t r = s[in.places[0]], g = s[in.places[1]], b = s[in.places[2]];
            uint8_t* d = buf + y * outStride + x * out.bytes;
            d[out.places[0]] = r;
            d[out.places[1]] = g;
            d[out.places[2]] = b;
        }
    }
}

// Source and target must be separate buffers; convertInPlace handles the shared one. copyBytes
// counts only when the layouts match, and the caller must keep it within an output line.
void convertLines(const uint8_t* src, uint8_t* dst, long lines, long pixels, long inStride, long outStride,
                  const PixelLayout& in, const PixelLayout& out, long copyBytes) {
    for (long y = 0; y < lines; ++y) {
        const uint8_t* s = src + y * inStride;
        uint8_t* d = dst + y * outStride;
        if (sameLayout(in, out)) {
            std::memcpy(d, s, static_cast<size_t>(copyBytes));
            continue;
        }
        for (long x = 0; x < pixels; ++x) {
            const uint8_t* p = s + x * in.bytes;
            uint8_t* q = d + x * out.bytes;
            // Sample by sample through the place tables, so any pairing of 3-byte and 4-byte
            // layouts goes through the same three lines.
            q[out.places[0]] = p[in.places[0]];
            q[out.places[1]] = p[in.places[1]];
            q[out.places[2]] = p[in.places[2]];
        }
    }
}

// One call's arguments plus what jpgPVJpegCrop works out from them. It is filled by position, so
// the field order must match the initialiser there. The buffers stay the caller's.
struct OneShot {
    long direct;
    uint8_t* src;
    unsigned long size;
    void** pDes;
    unsigned long* pulSize;
    NIDATA* ni;
    DOCUMENTINFO* doc;
    bool jpegIn;
    // Bytes in one input line: the caller's BytesPerLine for raw input, the packed length of a
    // decoded line for JPEG input.
    long lineSize;
    // Keeps its defaults until the input has been accepted; the copy functions and runEngine run
    // only after it is set.
    PageFormat f;
};

// Passes the JPEG stream through without decoding it. It is reached only when the output is JPEG
// too, so pulSize has already been checked for null.
long copyJpeg(OneShot& o, long* status) {
    NIDATA_INIMAGE& in = o.ni->InImage;
    in.BytesPerLine = static_cast<DWORD>(o.lineSize);
    // A null *pDes asks for a buffer to be allocated here, with slack beyond the stream; otherwise
    // the caller's own buffer is filled.
    if (!*o.pDes) {
        *o.pDes = AllocateMemory(nullptr, o.size + jpgcrop::kOneShotSlack, 0);
        if (!*o.pDes) {
            JLOG(kSrc, 1, "Low memory. Size=%lu\n", o.size + jpgcrop::kOneShotSlack);
            return fail(status, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
        JLOG(kSrc, 7, "AllocateMemory. pDes[0]=%p, Size=%lu.\n", *o.pDes, o.size + jpgcrop::kOneShotSlack);
    }
    // Source and destination may be the same buffer, in which case the stream already lies where
    // it belongs and memcpy must not run.
    if (*o.pDes != o.src) {
        JPGCROP_CHECK_DESTINATION(*o.pDes, o.size);
        std::memcpy(*o.pDes, o.src, o.size);
    }
    o.ni->OutImage.OutMode |= NI_OUTMODE_JPEG;
    *o.pulSize = o.size;
    // The picture is unchanged, so the output size is the size read from the header.
    o.ni->OutImage.ImageWidth = in.Pixel;
    o.ni->OutImage.ImageHeight = in.Line;
    return fail(status, 0, 0);
}

// Raw to raw without the engine: a plain copy, a change of sample layout, or nothing at all when
// the layout agrees and the caller gave one buffer for both.
long copyRaw(OneShot& o, long* status) {
    NIDATA_INIMAGE& in = o.ni->InImage;
    in.BytesPerLine = static_cast<DWORD>(o.lineSize);
    const long pixels = in.Pixel, lines = in.Line;
    // Output lines are packed to whole bytes with no further padding: 101 pixels of 24 bits take
    // 303 bytes.
    const long outLine = (pixels * o.f.outBits + 7) / 8;
    PixelLayout li, lo;
    // Both layouts are looked up before anything is allocated, so an unsupported pairing leaves
    // *pDes as it was. Depths below 8 bits are looked up as one byte.
    if (!lookUpLayout(o.f.inBits / 8 ? o.f.inBits / 8 : 1, o.f.inCode, &li) ||
        !lookUpLayout(o.f.outBits / 8 ? o.f.outBits / 8 : 1, o.f.outCode, &lo))
        return fail(status, jpg::kMsgNotSupported, jpg::kStUnsupportedField);
    if (!*o.pDes) {
        uint64_t bytes = 0;
        // A size that sizeProduct rejects, or a page of zero bytes, ends as a memory error in the
        // same way as a failed allocation.
        if (!jpg::sizeProduct(lines, outLine, &bytes) || bytes == 0 || !(*o.pDes = AllocateMemory(nullptr, bytes, 0))) {
            JLOG(kSrc, 1, "Low memory. Size=%llu\n", static_cast<unsigned long long>(bytes));
            return fail(status, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
        JLOG(kSrc, 7, "AllocateMemory. pDes[0]=%p, Size=%llu.\n", *o.pDes, static_cast<unsigned long long>(bytes));
    }
    // Input of up to 8 bits counts as the same layout without comparing codes; deeper input must
    // agree in both depth and code.
    const bool same = o.f.inBits <= 8 || (o.f.inBits == o.f.outBits && o.f.inCode == o.f.outCode);
    const long packed = (o.f.inBits * pixels + 7) / 8;
    if (*o.pDes != o.src) {
        JPGCROP_CHECK_DESTINATION(*o.pDes, static_cast<size_t>(lines) * static_cast<size_t>(outLine));
        // Giving both sides one layout sends convertLines down its memcpy branch.
        if (same) li = lo;
        // The copy length leaves out input padding. With 101 pixels of 24 bits in lines of 304
        // bytes, 303 are copied, which is exactly one output line.
        convertLines(o.src, static_cast<uint8_t*>(*o.pDes), lines, pixels, o.lineSize, outLine, li, lo,
                     std::min(o.lineSize, packed));
    } else if (!same) {
        convertInPlace(o.src, lines, pixels, o.lineSize, outLine, li, lo);
    }
    o.ni->OutImage.ImageWidth = static_cast<DWORD>(pixels);
    o.ni->OutImage.ImageHeight = static_cast<DWORD>(lines);
    return fail(status, 0, 0);
}

// Handles whatever a copy cannot: cropping, a canvas, rotation, or a change between JPEG and raw.
long runEngine(OneShot& o, long* status) {
    NIDATA* ni = o.ni;
    const bool canvas = wantsCanvas(ni);
    long probeStatus = 0;
    void* work = nullptr;
    // This block is a probe and is not handed to the engine. Failing to get it does not stop the
    // run; it only changes the status reported with a successful result.
    if (o.jpegIn && pageInches(ni->InImage.Line, ni->InImage.YRes) < jpgcrop::kLongPageInches) {
        uint64_t bytes = 0;
        if (jpg::sizeProduct(ni->InImage.Line, o.lineSize, &bytes)) work = AllocateMemoryInternal(nullptr, bytes, 0);
        if (work)
            JLOG(kSrc, 7, "AllocateMemory. pSrcMem=%p, Size=%llu.\n", work, static_cast<unsigned long long>(bytes));
        else {
            JLOG(kSrc, 1, "Low memory. Size=%llu\n", static_cast<unsigned long long>(bytes));
            probeStatus = jpg::kStNoWorkBuffer;
        }
    }
    // Width, height and line length go both ways: the canvas size goes in, or 0 without a canvas,
    // and the size of the finished image comes back.
    long w = canvas ? static_cast<long>(ni->OutImage.ImageWidth) : 0;
    long h = canvas ? static_cast<long>(ni->OutImage.ImageHeight) : 0;
    long bpl = canvas ? (w * o.f.outBits + 7) / 8 : 0;
    unsigned long jpegSize = 0;
    jpgEncoderRun();
    jpgDecoderRun();
    const long msg = JPGKSJpegCrop(1, ni->OutImage.AutoCrop & NI_AUTOCROP_DOCUMENT, canvas, o.jpegIn, o.src, o.size,
                                   o.f.inBits, o.f.inCode, ni->InImage.Pixel, ni->InImage.Line, o.lineSize,
                                   ni->InImage.XRes, ni->InImage.YRes, o.f.jpegOut, o.f.quality, o.pDes, &jpegSize,
                                   o.f.outCode, o.f.pad, &w, &h, &bpl, status);
    // Encoder and decoder are stopped and the probe block is freed before the result is looked at,
    // so the error return below needs no clean-up of its own.
    jpgEncoderStop();
    jpgDecoderStop();
    FreeMemoryInternal(work);
    if (msg != 0) {
        JLOG(kSrc, 1, "Error!! Out=%ld, Status=%ld\n", msg, status ? *status : 0);
        return msg;
    }
    if (o.f.jpegOut) {
        // Only JPEG output writes the size. Raw output may come with a null pulSize, which the
        // entry function allows.
        ni->OutImage.OutMode |= NI_OUTMODE_JPEG;
        *o.pulSize = jpegSize;
    }
    ni->OutImage.ImageWidth = static_cast<DWORD>(w);
    ni->OutImage.ImageHeight = static_cast<DWORD>(h);
    if (o.doc) o.doc->fSkewedAngle = 0;
    // Message 0 may carry a non-zero status here, so callers must judge success by the message.
    return fail(status, 0, probeStatus);
}
}  // namespace

// Checks the arguments, completes the input description, settles the output format, then picks the
// engine or a copy. After the two early returns, each stage runs only while msg is still 0, and
// all results leave through the log lines at the end.
long jpgPVJpegCrop(long lDoSetLongPage, long lIsContScan, long lDoDirectJpegOutput, void* pSrc,
                   unsigned long ulSrcJFIFSize, void* pSrcRequest, unsigned long ulSrcRequestJFIFSize,
                   long lSrcRequestLines, void** pDes, unsigned long* pulDesJFIFSize, NIDATA* pNi,
                   DOCUMENTINFO* pDocInfo, long* pStatus) {
    JLOG(kSrc, 3, "In: lDoSetLongPage=%ld, lIsContScan=%ld, lDoDirectJpegOutput=%ld\n", lDoSetLongPage, lIsContScan,
         lDoDirectJpegOutput);
    JLOG(kSrc, 3, "In: pSrc=%p, ulSrcJFIFSize=%lu\n", pSrc, ulSrcJFIFSize);
    JLOG(kSrc, 3, "In: pSrcRequest=%p, ulSrcRequestJFIFSize=%lu, lSrcRequestLines=%ld\n", pSrcRequest,
         ulSrcRequestJFIFSize, lSrcRequestLines);
    JLOG(kSrc, 3, "In: pDes=%p, pNi=%p, pulDesJFIFSize=%p\n", static_cast<void*>(pDes), static_cast<void*>(pNi),
         static_cast<void*>(pulDesJFIFSize));
    if (pDes) JLOG(kSrc, 3, "In: pDes[0]=%p\n", *pDes);
    JLOG(kSrc, 3, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    if (!pNi) {
        JLOG(kSrc, 1, "Error!!Bad value: pNi=%p\n", static_cast<void*>(pNi));
        JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", jpg::kMsgBadValue, jpg::kStNullPointer);
        return fail(pStatus, jpg::kMsgBadValue, jpg::kStNullPointer);
    }
    // Kept so that the id can be put back into the description on the way out.
    const BYTE id = pNi->OutImage.InternalUse;
    JLOG(kSrc, 3, "In: byId=%d\n", id);
    JLOG(kSrc, 3, "In: AutoCrop=0x%X, Rotate=%d, EdgeCleanup=0x%X\n", pNi->OutImage.AutoCrop, pNi->OutImage.Rotate,
         pNi->OutImage.EdgeCleanup);
    if (wantsCanvas(pNi))
        JLOG(kSrc, 3, "In: FixedSizeCrop mode: ImageWidth=%d, ImageHeight=%d\n",
             static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
    if (id > jpgcrop::kMaxCropId) {
        JLOG(kSrc, 1, "Error!!Illegal image Id: byId=%d\n", id);
        JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", jpg::kMsgFailure, jpg::kStWrongSequence);
        return fail(pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    }
    long status = 0, msg = 0;
    // The line size and the format start empty, because both depend on an input description that a
    // JPEG header may still change.
    OneShot o{lDoDirectJpegOutput, static_cast<uint8_t*>(pSrc), ulSrcJFIFSize, pDes, pulDesJFIFSize, pNi, pDocInfo,
              (pNi->InImage.ScanMode & NI_SCANMODE_JPEG) != 0, 0, {}};
    // The tests form one chain, so the first failure decides the message, and a JPEG header is
    // read only after the pointers and sizes have passed.
    if (!pDes || !pSrc) {
        JLOG(kSrc, 1, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", pSrc, static_cast<void*>(pDes));
        msg = jpg::kMsgIllegalBuffers, status = jpg::kStIllegalBuffers;
    } else if (o.jpegIn && (ulSrcJFIFSize == 0 || (lIsContScan && pSrcRequest && ulSrcRequestJFIFSize == 0))) {
        JLOG(kSrc, 1, "Error!!Bad value: ulSrcJFIFSize=%lu\n", ulSrcJFIFSize);
        msg = jpg::kMsgBadValue, status = jpg::kStWrongArgument;
    } else if (o.jpegIn) {
        msg = describeJpegInput(pNi, pSrc, ulSrcJFIFSize, &status);
    } else if ((pNi->InImage.ScanMode & 0x07) == 1 ||
               (pNi->InImage.BitsPerPixel != 8 && pNi->InImage.BitsPerPixel != 24 && pNi->InImage.BitsPerPixel != 32)) {
        JLOG(kSrc, 1, "Error!!Unsupport: ScanMode=%d\n", pNi->InImage.ScanMode);
        msg = jpg::kMsgNotSupported, status = jpg::kStUnsupportedBits;
    }
    if (msg == 0) {
        // Must follow describeJpegInput, which supplies the depth and width. A JPEG of 1001 pixels
        // and 24 bits gives 3003 bytes.
        o.lineSize = o.jpegIn ? (pNi->InImage.BitsPerPixel * static_cast<long>(pNi->InImage.Pixel) + 7) / 8
                              : static_cast<long>(pNi->InImage.BytesPerLine);
        o.f = oneShotFormat(pNi, o.jpegIn);
        // The size pointer is required only for JPEG output, where the length cannot be worked out
        // from the dimensions.
        if (o.f.jpegOut && !pulDesJFIFSize) {
            JLOG(kSrc, 1, "Error!!Bad pointer: pulDesJFIFSize=%p\n", static_cast<void*>(pulDesJFIFSize));
            msg = jpg::kMsgBadValue, status = jpg::kStNullPointer;
        }
    }
    if (msg == 0) {
        const NIDATA_OUTIMAGE& out = pNi->OutImage;
        // A copy is enough only when nothing has to be cropped, placed or rotated and input and
        // output are both JPEG or both raw. JPEG input must also come with lDoDirectJpegOutput
        // set, otherwise it goes through the engine even for JPEG output.
        const bool engine = wantsCanvas(pNi) || (out.AutoCrop & (NI_AUTOCROP_DOCUMENT | NI_AUTOCROP_MULTI)) ||
                            out.Rotate != 0 || o.jpegIn != o.f.jpegOut || (o.jpegIn && !lDoDirectJpegOutput);
        if (engine) msg = runEngine(o, &status);
        else msg = o.jpegIn ? copyJpeg(o, &status) : copyRaw(o, &status);
    }
    if (pDes) JLOG(kSrc, 3, "Out: *pDes=%p\n", *pDes);
    if (pulDesJFIFSize) JLOG(kSrc, 3, "Out: *pulDesJFIFSize=%lu\n", *pulDesJFIFSize);
    JLOG(kSrc, 3, "Out: msg=%ld, lStatus=%ld\n", msg, status);
    pNi->OutImage.InternalUse = id;
    return fail(pStatus, msg, status);
}
