// JpegEncoder and JpegEncoderEXIF: one raw image to one JFIF, with
// libjpeg-turbo while it is in use and the own codec otherwise.
#include <cstdio>

#include "../facade/facade.h"
#include "../libjpeg/libjpeg_binding.h"
#include "../runtime/jpg_result.h"
#include "../ks_jpeg.h"
#include "export_frame.h"

namespace {
// Exports the encoder entry points, which turn the raw image described by NIDATA into one JFIF.
// JpegEncoder checks the request, takes quality and channel order according to the pixel depth,
// finds the first pixel and gathers all this in an EncodeJob. libjpeg-turbo gets the job first
// while the shared switch selects it; if it is not selected or fails, the own codec encodes the
// same job. Size and mode are then written back to the caller. JpegEncoderEXIF runs JpegEncoder
// and adds an EXIF segment to the finished JFIF.
constexpr const char* kSrc = jpg::kInterfaceSrc;

// One request in a form that suits both encoders. The image pointer is borrowed from the caller
// and already points at the first pixel to encode; lineSize is the distance between source rows
// and may exceed the packed width.
struct EncodeJob {
    const uint8_t* image;
    long bits, width, height, lineSize, quality, channel, xRes, yRes;
};

// Tries libjpeg-turbo; false when it failed (the own codec then takes over).
bool encodeWithLibJpeg(const EncodeJob& j, void** pDes, unsigned long* size, long* msg,
                       long* status) {
    // A local id is enough, because the image is started, written and finished within this call.
    BYTE id = 0;
    long st = 0;
    long m = jpgLibJPEGEncoderInitialize(&id, static_cast<uint32_t>(j.quality),
                                         static_cast<unsigned long>(j.channel), j.bits, j.width,
                                         j.height, static_cast<unsigned long>(j.xRes),
                                         static_cast<unsigned long>(j.yRes), &st);
    // The whole image goes in as a single strip of j.height lines.
    if (m == 0) m = jpgLibJPEGEncoderWriteStrip(&id, j.image, j.height, j.lineSize, &st);
    if (m == 0) {
        // This status is not passed on. A failed finish still counts as served, so the own codec
        // is not tried; JpegEncoder sees the size 0 and reports kMsgFailure.
        long fst = 0;
        jpgLibJPEGEncoderFinish(&id, pDes, size, &fst);  // a failed finish shows as size 0
        *msg = 0;
        *status = st;
        return true;
    }
    // Gives the slot back before the own codec runs. The caller's *pDes is still untouched here,
    // as only the finish call receives pDes.
    jpgReset(&id, 0);
    // Only an exception changes the switch and so affects later calls; after another error just
    // this image moves to the own codec.
    if (m == jpg::kMsgException) {
        jpgDoRunLibJPEG(1);
        JLOG(kSrc, 1, "LibJpeg throws exception. Turn to use KSJpeg. Msg=%ld, Status=%ld\n", m, st);
    }
    return false;
}

void dumpResult(const NIDATA* pNi, const void* data, unsigned long size) {
    char name[40];
    // Page 12 gives JPGJpegEn_0012_pDes.jpg. The modulo keeps four digits, so page 10012 uses the
    // same name again.
    std::snprintf(name, sizeof name, "JPGJpegEn_%04d_pDes.jpg", pNi->InImage.CurPages % 10000);
    MDBG_RAWLv(JPG_LV(1), data, static_cast<uint32_t>(size), name);
}
}  // namespace

KS_JPEG_EXPORT long JpegEncoder(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulJFIFSize,
                                long* pStatus) {
    JLOG(kSrc, 1, "In\n");
    long status = 0;
    long msg = MemoryAllocationTest(pSrc, &status);
    // Leaves before jpgEncoderRun, so that hook is never run without jpgEncoderStop.
    if (msg != 0) {
        jpg::putStatus(pStatus, status);
        return msg;
    }
    jpgEncoderRun();
    JLOG(kSrc, 1, "In: pSrc=%p, pDes=%p, pNi=%p, pulJFIFSize=%p\n", pSrc, static_cast<void*>(pDes),
         static_cast<void*>(pNi), static_cast<void*>(pulJFIFSize));
    unsigned long size = 0;
    if (!pNi || !pulJFIFSize) {
        JLOG(kSrc, 1, "Error!!Bad value: pNi=%p, pulJFIFSize=%p\n", static_cast<void*>(pNi),
             static_cast<void*>(pulJFIFSize));
        msg = jpg::kMsgBadValue;
        status = jpg::kStNullPointer;
    } else {
        JLOG(kSrc, 3, "In: pNi->InImage.ScanType=%d, pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanType,
             pNi->InImage.ScanMode);
        JLOG(kSrc, 3, "In: pNi->InImage.CurPages=%d\n", pNi->InImage.CurPages);
        const long mode = pNi->InImage.ScanMode & NI_MODE_MASK;
        const long bits = pNi->InImage.BitsPerPixel;
        // Both pointers null ask for a reset, so this test must come before the next one, which
        // treats a single null as an error.
        if (!pSrc && !pDes) {
            JLOG(kSrc, 2, "Reset Jpeg Encoder.\n");
            jpgReset(&pNi->OutImage.InternalUse, 0);
        } else if (!pSrc || !pDes) {
            JLOG(kSrc, 1, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", pSrc, static_cast<void*>(pDes));
            msg = jpg::kMsgIllegalBuffers;
            status = jpg::kStIllegalBuffers;
        } else if (mode == 0 || mode == 1) {
            JLOG(kSrc, 1, "Error!!Bad value: pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanMode);
            msg = jpg::kMsgBadValue;
            status = jpg::kStUnsupportedField;
        } else {
            *pulJFIFSize = 0;
            long quality = 0, channel = 0;
            if (bits == 8) {
                // Gray and colour have separate settings in OutImage. Only the section that
                // matches the pixel depth is examined, and its Compression must be 2.
                if (pNi->OutImage.Gray.Compression != 2) {
                    JLOG(kSrc, 1, "Error!!Bad value: pNi->OutImage.Gray.Compression=%d\n",
                         pNi->OutImage.Gray.Compression);
                    msg = jpg::kMsgBadValue;
                    status = jpg::kStUnsupportedField;
                }
                quality = pNi->OutImage.Gray.JPEGQuality;
            } else if (bits == 24 || bits == 32) {
                if (pNi->OutImage.Color.Compression != 2) {
                    JLOG(kSrc, 1, "Error!!Bad value: pNi->OutImage.Color.Compression=%d\n",
                         pNi->OutImage.Color.Compression);
                    msg = jpg::kMsgBadValue;
                    status = jpg::kStUnsupportedField;
                }
                quality = pNi->OutImage.Color.JPEGQuality;
                // The order comes from the scan mode and not from OutMode, since it describes the
                // bytes of the source. Modes other than the two 32-bit ones give 1, and gray
                // images keep 0.
                channel = mode == NI_MODE_RGBX32 ? 2 : (mode == NI_MODE_XRGB32 ? 5 : 1);
            } else {
                JLOG(kSrc, 1, "Error!!Not supported: pNi->InImage.BitsPerPixel=%ld\n", bits);
                msg = jpg::kMsgNotSupported;
                status = jpg::kStUnsupportedBits;
            }
            if (msg == 0) {
                // The length of a row without padding: 101 pixels at 24 bits give (2424 + 7) / 8 =
                // 303. A BytesPerLine of 304 is used as it is, while 0 or any smaller value is
                // replaced by 303.
                const long packed = (bits * static_cast<long>(pNi->InImage.Pixel) + 7) / 8;
                const long lineSize = static_cast<long>(pNi->InImage.BytesPerLine) > packed
                                          ? static_cast<long>(pNi->InImage.BytesPerLine) : packed;
                // Moves to the first pixel of the wanted area, y rows down and x pixels in. With
                // rows of 304 bytes, y = 2 and x = 10 at 24 bits give 608 + 30 = 638. The source
                // must therefore reach y + Line rows of lineSize bytes.
                const uint8_t* start = static_cast<const uint8_t*>(pSrc) +
                                       static_cast<int64_t>(pNi->InImage.y) * lineSize +
                                       (static_cast<long>(pNi->InImage.x) * bits + 7) / 8;
                EncodeJob job{start, bits, static_cast<long>(pNi->InImage.Pixel),
                              static_cast<long>(pNi->InImage.Line), lineSize, quality, channel,
                              pNi->InImage.XRes, pNi->InImage.YRes};
                bool done = false;
                if (jpgDoRunLibJPEG(0)) done = encodeWithLibJpeg(job, pDes, &size, &msg, &status);
                if (!done) {
                    // Runs when libjpeg-turbo is not selected or has failed. The compact flag is
                    // passed only here; the libjpeg-turbo path has no use for it, so EncodeJob
                    // does not carry it.
                    msg = jpgEncoder(job.image, pDes, (pNi->OutImage.OutMode & NI_OUTMODE_COMPACT) != 0,
                                     quality, bits, channel, job.width, job.height, lineSize, job.xRes,
                                     job.yRes, &size, &status);
                }
                *pulJFIFSize = size;
                // Written whichever encoder ran, and also when encoding failed.
                pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
                pNi->OutImage.ImageHeight = pNi->InImage.Line;
                pNi->OutImage.OutMode |= NI_OUTMODE_JPEG | pNi->InImage.ScanMode;
                // Catches a failed libjpeg-turbo finish, which arrives with message 0. The own
                // encoder has already turned an empty result into an error itself.
                if (msg == 0 && size == 0) {
                    JLOG(kSrc, 1, "Error!!Wrong Jpeg size: pulJFIFSize[0]=0x%lu", size);
                    msg = jpg::kMsgFailure;
                    status = jpg::kStWrongSequence;
                }
            }
        }
        JLOG(kSrc, 1, "Out: OutImage.ImageWidth=%u, OutImage.ImageHeight=%u, ulJFIFSize=%lu\n",
             pNi->OutImage.ImageWidth, pNi->OutImage.ImageHeight, size);
        if (pDes) JLOG(kSrc, 1, "Out: *pDes=%p\n", *pDes);
        if (msg >= 0 && size > 0 && pDes && *pDes) dumpResult(pNi, *pDes, size);
    }
    // The branches above only set msg and status and then meet here, so the hook, the status and
    // the exit line are never skipped.
    jpgEncoderStop();
    jpg::putStatus(pStatus, status);
    JLOG(kSrc, 1, "Out: Msg=%ld, Status=%ld\n", msg, status);
    return msg;
}

KS_JPEG_EXPORT long JpegEncoderEXIF(void* pSrc, void** pDes, NIDATA* pNi, ExifInfo* pEXIFImageInfo,
                                    unsigned long* pulJFIFSize, long* pStatus) {
    JLOG(kSrc, 1, "In\n");
    long status = 0;
    long msg = MemoryAllocationTest(pSrc, &status);
    if (msg == 0) {
        // Has to be noted before the call: JpegEncoder fills a null *pDes, and afterwards a
        // library buffer looks the same as one from the caller.
        const bool libraryBuffer = pDes && !*pDes;
        msg = JpegEncoder(pSrc, pDes, pNi, pulJFIFSize, &status);
        // After a reset pDes is null, so message 0 alone would not be enough to go on.
        if (msg == 0 && pDes && *pDes && pulJFIFSize && pEXIFImageInfo) {
            // A caller's buffer takes the segment in place (it must hold the
            // result); a buffer of the library's own is replaced by a new one,
            // as the libjpeg-turbo path leaves no room behind its data.
            void* dst = libraryBuffer ? nullptr : *pDes;
            unsigned long newSize = 0;
            // If this fails, *pDes and *pulJFIFSize keep what JpegEncoder set, so a buffer
            // allocated by the library is still the caller's to free.
            msg = jpgWriteEXIFImageInfo(*pDes, *pulJFIFSize, &dst, &newSize, pEXIFImageInfo, &status);
            if (msg == 0) {
                if (libraryBuffer) {
                    // The first buffer is the input of the EXIF step, so it can be freed only once
                    // the new JFIF exists.
                    FreeMemory(*pDes);
                    *pDes = dst;
                }
                *pulJFIFSize = newSize;
            }
        }
    }
    jpg::putStatus(pStatus, status);
    JLOG(kSrc, 1, "Out: Msg=%ld, Status=%ld\n", msg, status);
    return msg;
}
