// JpegDecoder and JpegDecoderEXIF: one JPEG, whole or strip by strip, with
// libjpeg-turbo while it is in use and the own codec otherwise.
#include <atomic>
#include <cstdio>

#include "../facade/facade.h"
#include "../libjpeg/libjpeg_binding.h"
#include "../runtime/jpg_result.h"
#include "../ks_jpeg.h"
#include "export_frame.h"

namespace {
constexpr const char* kSrc = jpg::kInterfaceSrc;
// Numbers the dumps of callers that give no page number; atomic because decoding may run on
// several threads.
std::atomic<int> g_dumpCounter{0};

// Uses long so that the fields can serve directly as the facade's outputs; writeGeometry narrows
// them to the NIDATA types.
struct Geometry {
    long bits = 0, width = 0, height = 0, bpl = 0, xRes = 0, yRes = 0;
};

// Translates the requested mode into the channel codes both decoders take. Other modes give 0,
// which the own decoder treats like 1 for a colour JPEG.
long channelFromOutMode(const NIDATA* pNi) {
    switch (pNi->OutImage.OutMode & NI_MODE_MASK) {
        case NI_MODE_RGB24: return 1;
        case NI_MODE_RGBX32: return 2;
        case NI_MODE_XRGB32: return 5;
        default: return 0;
    }
}

void dumpSource(NIDATA* pNi, const void* src, unsigned long size) {
    char name[40];
    // The extra copy under a fixed name is written under the normal dump
    // rules too: page data leave the process only when dumps were asked for.
    MDBG_RAWLv(JPG_LV(1), src, static_cast<uint32_t>(size), "JPGJpegDE_9999_pSrc.jpg");
    int number = pNi->InImage.CurPages;
    // A page number from the caller also restarts the counter. Page 7 followed by two calls with
    // CurPages 0 gives the names 0007, 0008 and 0009.
    if (number != 0) g_dumpCounter.store(number);
    else number = g_dumpCounter.load();
    std::snprintf(name, sizeof name, "JPGJpegDE_%04d_pSrc.jpg", number % 10000);
    MDBG_RAWLv(JPG_LV(1), src, static_cast<uint32_t>(size), name);
    g_dumpCounter.fetch_add(1);
}

// Fills the input side as well as the output size. Later strips on the libjpeg-turbo path read
// Line and BytesPerLine back from here, so the caller must not change them within a page.
void writeGeometry(NIDATA* pNi, const Geometry& g) {
    pNi->InImage.BytesPerLine = static_cast<DWORD>(g.bpl);
    pNi->InImage.Pixel = static_cast<DWORD>(g.width);
    pNi->OutImage.ImageWidth = static_cast<DWORD>(g.width);
    pNi->InImage.BitsPerPixel = static_cast<BYTE>(g.bits);
    pNi->InImage.Line = static_cast<DWORD>(g.height);
    pNi->OutImage.ImageHeight = static_cast<DWORD>(g.height);
    // A resolution of 0 means none was obtained, and the value already in pNi is kept.
    if (g.xRes > 0) pNi->InImage.XRes = static_cast<WORD>(g.xRes);
    if (g.yRes > 0) pNi->InImage.YRes = static_cast<WORD>(g.yRes);
}

// Sets the sample count and scan mode from the decoded depth. Depth alone cannot tell the 32-bit
// orders apart, so that mode is copied from the requested OutMode; an unexpected depth keeps the
// old mode.
void writeKind(NIDATA* pNi, long bits) {
    BYTE mode = pNi->InImage.ScanMode & NI_MODE_MASK;
    if (bits == 8) {
        pNi->InImage.SamplePerPixel = 1;
        mode = NI_MODE_GRAY;
    } else if (bits == 24) {
        pNi->InImage.SamplePerPixel = 3;
        mode = NI_MODE_RGB24;
    } else if (bits == 32) {
        pNi->InImage.SamplePerPixel = 4;
        mode = static_cast<BYTE>(pNi->OutImage.OutMode & NI_MODE_MASK);
    }
    // Of the old flags only NI_SCANMODE_JPEG survives beside the new mode.
    pNi->InImage.ScanMode = static_cast<BYTE>((pNi->InImage.ScanMode & NI_SCANMODE_JPEG) | (mode & NI_MODE_MASK));
}

// libjpeg-turbo path. Returns true when it served the call (msg/status set),
// false when the own codec must take over.
bool decodeWithLibJpeg(void* pSrc, void** pDes, NIDATA* pNi, unsigned long size, long posY,
                       long reqLines, long channel, long* msg, long* status) {
    // A reference, so the calls below change the caller's id directly.
    BYTE& id = pNi->OutImage.InternalUse;
    long st = 0, m = 0;
    // Row 0 opens a new page even when an old id is still present.
    const bool continuation = id != 0 && posY > 0;
    if (continuation && jpgLibJPEGSlotType(id) != 2) return false;  // the own codec holds it
    if (!continuation) {
        Geometry g;
        m = jpgLibJPEGDecoderInitialize(&id, pSrc, size, static_cast<unsigned long>(channel), &g.bits,
                                        &g.width, &g.height, &g.xRes, &g.yRes, &st);
        if (m == 0) {
            g.bpl = (g.bits * g.width + 7) / 8;
            writeGeometry(pNi, g);
        }
    }
    const long total = static_cast<long>(pNi->InImage.Line);
    long lines = 0;
    if (m == 0) {
        // Zero lines ask for the whole page, and the last strip is cut to what remains: total 100,
        // row 96 and 16 lines give 4. A start past the end would give a negative count, which
        // becomes 0.
        lines = reqLines == 0 ? total : (posY + reqLines > total ? total - posY : reqLines);
        if (lines < 0) lines = 0;
        long rst = 0;
        m = jpgLibJPEGDecoderReadStrip(&id, pDes, lines, static_cast<long>(pNi->InImage.BytesPerLine), &rst);
        // A status from the initialisation is kept unless the strip has one of its own.
        if (rst != 0) st = rst;
    }
    if (m == 0) {
        // Finishes with the strip that reaches the bottom, so the caller needs no closing call.
        if ((posY == 0 && reqLines == 0) || posY + lines >= total) {
            long fst = 0;
            jpgLibJPEGDecoderFinish(&id, &fst);
        }
        *msg = 0;
        *status = st;
        return true;
    }
    long fst = 0;
    jpgLibJPEGDecoderFinish(&id, &fst);
    // Clears the id as well, so the own codec does not start with one that named a libjpeg-turbo
    // slot.
    jpgReset(&id, 0);
    if (m == jpg::kMsgException) {
        // Within a page the own codec has no object to continue from, so the exception is returned
        // as the result. At row 0 nothing is lost: the switch is changed and the same call is
        // repeated with the own codec.
        if (posY > 0) {
            *msg = m;
            *status = st;
            return true;
        }
        jpgDoRunLibJPEG(1);
        JLOG(kSrc, 1, "LibJpeg throws exception. Turn to use KSJpeg. Msg=%ld, Status=%ld\n", m, st);
    }
    return false;
}
}  // namespace

KS_JPEG_EXPORT long JpegDecoder(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulJpegSize,
                                long* pStatus) {
    JLOG(kSrc, 1, "In\n");
    long status = 0;
    long msg = MemoryAllocationTest(pSrc, &status);
    // Leaves before jpgDecoderRun, which keeps that hook paired with jpgDecoderStop at the end.
    if (msg != 0) {
        jpg::putStatus(pStatus, status);
        return msg;
    }
    jpgDecoderRun();
    JLOG(kSrc, 1, "In: pSrc=%p, pDes=%p, pNi=%p, pulJpegSize=%p\n", pSrc, static_cast<void*>(pDes),
         static_cast<void*>(pNi), static_cast<void*>(pulJpegSize));
    const long posY = pNi ? pNi->OutImage.Jpeg.JPEGDecodePosY : 0;
    const long reqLines = pNi ? pNi->OutImage.Jpeg.JPEGDecodeLines : 0;
    bool geometryKnown = false;
    Geometry g;
    // pulJpegSize may be null only without a source, as in a reset; the branches below read it
    // only when pSrc is set.
    if (!pNi || (pSrc && !pulJpegSize)) {
        JLOG(kSrc, 1, "Error!!Bad value: pNi=%p, pulJpegSize=%p\n", static_cast<void*>(pNi),
             static_cast<void*>(pulJpegSize));
        msg = jpg::kMsgBadValue;
        status = jpg::kStNullPointer;
    } else if ((posY > 0 && reqLines == 0) || reqLines % 16 != 0) {
        // The line count must be a multiple of 16 even for the last strip, which the decoders cut
        // to the rows that remain. Zero means the whole page and is accepted only at row 0.
        JLOG(kSrc, 1, "Error!!Wrong Jpeg decoding lines: Jpeg.JPEGDecodeLines=0x%ld\n", reqLines);
        msg = jpg::kMsgBadValue;
        status = jpg::kStWrongArgument;
    } else {
        // Limited to row 0 so that a page read in strips is not dumped again for each strip.
        if (pSrc && *pulJpegSize != 0 && posY == 0) dumpSource(pNi, pSrc, *pulJpegSize);
        if (!pSrc && !pDes) {
            JLOG(kSrc, 2, "Reset Jpeg Decoder.\n");
            jpgReset(&pNi->OutImage.InternalUse, 0);
        } else if ((pSrc && *pulJpegSize == 0) || (!pSrc && pDes)) {
            JLOG(kSrc, 1, "Error!!Parameters: pSrc=%p, pulJpegSize=%p\n", pSrc, static_cast<void*>(pulJpegSize));
            msg = jpg::kMsgIllegalBuffers;
            status = jpg::kStIllegalBuffers;
        } else if (!pDes) {
            // A source without a destination only asks for the header; it uses no id and leaves
            // one in InternalUse alone.
            msg = jpgGetJFIFImageInfo(pSrc, *pulJpegSize, &g.bits, &g.width, &g.height, &g.xRes, &g.yRes,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, &status);
            g.bpl = (g.bits * g.width + 7) / 8;
            geometryKnown = msg == 0;
        } else {
            const long channel = channelFromOutMode(pNi);
            bool served = false;
            // A page that libjpeg-turbo started is read on by it, even when
            // another thread has turned the switch off since.
            const bool libjpegPage = posY > 0 && jpgLibJPEGSlotType(pNi->OutImage.InternalUse) == 2;
            if (jpgDoRunLibJPEG(0) || libjpegPage)
                served = decodeWithLibJpeg(pSrc, pDes, pNi, *pulJpegSize, posY, reqLines, channel, &msg, &status);
            if (served) {
                // A later strip brings no geometry of its own, so it is taken back from pNi. The
                // resolutions in g stay 0, which makes writeGeometry keep the stored ones.
                g.bits = pNi->InImage.BitsPerPixel;
                g.width = pNi->InImage.Pixel;
                g.height = pNi->InImage.Line;
                g.bpl = pNi->InImage.BytesPerLine;
            } else {
                // Reached when libjpeg-turbo is not selected, when the own codec holds the page,
                // or when libjpeg-turbo gave up, in which case the id is already 0.
                msg = jpgDecoder(&pNi->OutImage.InternalUse, pSrc, pDes, *pulJpegSize, posY, reqLines,
                                 channel, &g.bits, &g.width, &g.height, &g.bpl, &g.xRes, &g.yRes, &status);
            }
            geometryKnown = msg >= 0;
        }
    }
    if (geometryKnown) {
        writeGeometry(pNi, g);
        writeKind(pNi, g.bits);
    }
    if (pNi && (pSrc || pDes)) {
        JLOG(kSrc, 1, "Out: pNi->InImage.BitsPerPixel=%d, pNi->InImage.Pixel=%u, pNi->InImage.Line=%u\n",
             pNi->InImage.BitsPerPixel, pNi->InImage.Pixel, pNi->InImage.Line);
        if (pDes) JLOG(kSrc, 1, "Out: *pDes=%p\n", *pDes);
    }
    jpgDecoderStop();
    jpg::putStatus(pStatus, status);
    JLOG(kSrc, 1, "Out: Msg=%ld, Status=%ld\n", msg, status);
    return msg;
}

KS_JPEG_EXPORT long JpegDecoderEXIF(void* pSrc, void** pDes, NIDATA* pNi, ExifInfo* pEXIFImageInfo,
                                    unsigned long* pulJpegSize, long* pStatus) {
    JLOG(kSrc, 1, "In\n");
    long status = 0;
    long msg = MemoryAllocationTest(pSrc, &status);
    if (msg == 0) {
        msg = JpegDecoder(pSrc, pDes, pNi, pulJpegSize, &status);
        // Skipped after a reset, where pSrc is null. If the EXIF read fails, its message is
        // returned although the image has already been decoded into *pDes.
        if (msg == 0 && pSrc && pulJpegSize && pEXIFImageInfo)
            msg = jpgReadEXIFImageInfo(pSrc, *pulJpegSize, pEXIFImageInfo, &status);
    }
    jpg::putStatus(pStatus, status);
    JLOG(kSrc, 1, "Out: Msg=%ld, Status=%ld\n", msg, status);
    return msg;
}
