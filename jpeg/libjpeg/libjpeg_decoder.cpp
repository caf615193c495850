// The three decompressor steps of the libjpeg-turbo binding.
#include <cmath>
#include <cstring>

#include "../facade/facade.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "libjpeg_api.h"
#include "libjpeg_binding.h"
#include "libjpeg_call.h"
#include "libjpeg_trace.h"

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";

// Id 0 means "no image", so slot 0 is not handed to callers and the usable range is 1 to 64.
bool validId(int id) { return id >= 1 && id < kLjSlots; }

// Writes the status and clears the caller's id, but leaves the slot alone. That is enough after a
// failing jpgLibJPEGCheck, which has already released the slot. Returning msg lets callers leave
// in one statement.
long fail(BYTE* pbyId, long* pStatus, long msg, long status) {
    jpg::putStatus(pStatus, status);
    if (pbyId) *pbyId = 0;
    return msg;
}

// For failures this code finds itself while the slot is still live. The release has to come first,
// because fail sets *pbyId to 0 and the slot number would be lost.
long failRelease(BYTE* pbyId, long* pStatus, long msg, long status) {
    if (pbyId && validId(*pbyId)) jpgLibJPEGReleaseSlot(*pbyId);
    return fail(pbyId, pStatus, msg, status);
}

// Bytes per pixel of the layout of a channel code (colour images).
long colourBpp(long code) { return (code == 2 || code == 4 || code == 5) ? 4 : 3; }
}  // namespace

// The steps themselves; the entry and exit lines are written by the
// public steps at the end of this file.
namespace ljstep {

// Takes a slot, reads the header and starts decompression, so that ReadStrip can fetch rows
// straight away. libjpeg keeps a pointer to pbyJFIF and does not copy the data, so the caller must
// leave it in place and unchanged until Finish.
long jpgLibJPEGDecoderInitialize(BYTE* pbyId, const void* pbyJFIF, unsigned long ulJFIFSize,
                                 unsigned long lChannelSeq, long* plBitsPerPixel, long* plWidth,
                                 long* plHeight, long* plResolutionX, long* plResolutionY,
                                 long* pStatus) {
    if (!jpgPVIsLibJPEGLoaded()) return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
    if (!pbyJFIF || ulJFIFSize == 0) {
        JLOG(kSrc, 1, "Error!!Bad value: pbyJFIF=%p, ulJFIFSize=%lu\n", pbyJFIF, ulJFIFSize);
        return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    // Codes 0 to 5 are the rows of the kPlace table in ReadStrip, so a larger one must not get
    // through.
    if (lChannelSeq > 5) return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    if (!pbyId) return fail(pbyId, pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    // The id is a byte and can reach 255, while the slot array ends at 64.
    if (*pbyId >= kLjSlots) return fail(pbyId, pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    // A nonzero id still names an earlier image; it is given up before a new id is assigned.
    if (*pbyId) jpgReset(pbyId, 0);
    long st = 0;
    long msg = jpgAssign(pbyId, &st);
    if (msg != 0) return fail(pbyId, pStatus, msg, st);
    const int id = *pbyId;
    LjSlot& s = g_ljSlots[id];
    // Buffers left from an earlier use of the slot are freed before memset wipes the only pointers
    // to them.
    FreeMemoryInternal(s.ownBuffer);
    FreeMemoryInternal(s.lastLine);
    std::memset(&s, 0, sizeof s);
    // ReadStrip and Finish look at this type, so a compressor's id cannot be decoded with.
    s.coderType = 2;
    // Collects a warning status from the checks below; it reaches the caller together with a
    // result of 0.
    long warn = 0;
    jpeg_decompress_struct* ds = &s.ds;
    JLOG(kSrc, 7, "Set LibJPEG_jpeg_std_error()\n");
    // Has to be in place before the create call, which reports even a version or structure size
    // mismatch through this error manager.
    ds->err = jpgLibJPEGInstallErrors(&s.dsErr, id);
    JLOG(kSrc, 7, "Set LibJPEG_jpeg_CreateDecompress()\n");
    LJ_CALL(&s.dsErr, g_lj.LibJPEG_jpeg_CreateDecompress(ds, kLjVersion, sizeof(jpeg_decompress_struct)));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);
    JLOG(kSrc, 7, "Set LibJPEG_jpeg_mem_src()\n");
    s.bufferSize = ulJFIFSize;
    LJ_CALL(&s.dsErr, g_lj.LibJPEG_jpeg_mem_src(ds, static_cast<const unsigned char*>(pbyJFIF), ulJFIFSize));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);
    JLOG(kSrc, 7, "Set LibJPEG_jpeg_read_header()\n");
    volatile int header = 0;
    LJ_CALL(&s.dsErr, header = g_lj.LibJPEG_jpeg_read_header(ds, TRUE));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);
    if (header != JPEG_HEADER_OK) {
        JLOG(kSrc, 1, "Error!!Wrong jpeg format.\n");
        return failRelease(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongArgument);
    }
    // The output colour space takes effect only if set after jpeg_read_header, which fills in a
    // default, and before jpeg_start_decompress, which builds the converter. Any component count
    // other than 1, 3 or 4 is refused.
    if (ds->num_components == 1) {
        ds->out_color_space = JCS_GRAYSCALE;
    } else if (ds->num_components == 3 || ds->num_components == 4) {
        ds->out_color_space = JCS_RGB;
    } else {
        JLOG(kSrc, 1, "Error!!Unsupported jpeg format.\n");
        return failRelease(pbyId, pStatus, jpg::kMsgNotSupported, jpg::kStUnsupportedField);
    }
    JLOG(kSrc, 6, "LibJPEG_jpeg_start_decompress: Id=%d\n", id);
    volatile int started = 0;
    LJ_CALL(&s.dsErr, started = g_lj.LibJPEG_jpeg_start_decompress(ds));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);
    if (!started) {
        JLOG(kSrc, 1, "Error!!Wrong jpeg format.\n");
        return failRelease(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongArgument);
    }
    JLOG(kSrc, 6, "Check image info: Id=%d\n", id);
    if (ds->data_precision != 8) {
        JLOG(kSrc, 1, "Error!!Unsupported jpeg format.\n");
        return failRelease(pbyId, pStatus, jpg::kMsgNotSupported, jpg::kStUnsupportedField);
    }
    if (ds->output_width == 0 || ds->output_height == 0) {
        JLOG(kSrc, 1, "Error!!Wrong jpeg image size.\n");
        return failRelease(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    JLOG(kSrc, 6, "Output information: Id=%d\n", id);
    const bool grey = ds->output_components == 1;
    // The image overrides the request: a grey JPEG gets code 0 even if the caller asked for 3. For
    // colour, 0 is turned into 1, so that 0 stands for grey alone from here on.
    s.channelSeq = grey ? 0 : (lChannelSeq == 0 ? 1 : static_cast<long>(lChannelSeq));
    // Each output pointer is optional. Colour codes 2, 4 and 5 report 32 bits and codes 1 and 3
    // report 24, matching the pixel size ReadStrip writes.
    if (plBitsPerPixel) {
        *plBitsPerPixel = grey ? 8 : colourBpp(s.channelSeq) * 8;
        if (*plBitsPerPixel != 8 && *plBitsPerPixel != 24 && *plBitsPerPixel != 32) {
            JLOG(kSrc, 1, "Error!!Unsupported image: plBitsPerPixel[0]=%ld\n", *plBitsPerPixel);
            return failRelease(pbyId, pStatus, jpg::kMsgNotSupported, jpg::kStUnsupportedField);
        }
        JLOG(kSrc, 3, "Out: plBitsPerPixel[0]=%ld\n", *plBitsPerPixel);
    }
    if (plWidth) {
        *plWidth = static_cast<long>(ds->output_width);
        JLOG(kSrc, 3, "Out: plWidth[0]=%ld\n", *plWidth);
    }
    if (plHeight) {
        *plHeight = static_cast<long>(ds->output_height);
        JLOG(kSrc, 3, "Out: plHeight[0]=%ld\n", *plHeight);
    }
    if (plResolutionX && plResolutionY) {
        // Unit 1 is dots per inch and is passed on as it is. Unit 2 is dots per centimetre: 118 *
        // 2.54 = 299.72, which rounds to 300. With any other unit the file holds only an aspect
        // ratio, and the caller's values stay untouched.
        if (ds->density_unit == 1) {
            *plResolutionX = ds->X_density;
            *plResolutionY = ds->Y_density;
        } else if (ds->density_unit == 2) {
            *plResolutionX = std::lround(ds->X_density * 2.54);
            *plResolutionY = std::lround(ds->Y_density * 2.54);
        }
        JLOG(kSrc, 3, "Out: plResolutionX[0]=%ld\n", *plResolutionX);
        JLOG(kSrc, 3, "Out: plResolutionY[0]=%ld\n", *plResolutionY);
    }
    jpg::putStatus(pStatus, warn);
    return 0;
}

// Delivers the next rows of the image, continuing from posY, so an image can be fetched in several
// strips. Bytes of a line beyond the pixels are not written.
long jpgLibJPEGDecoderReadStrip(BYTE* pbyId, void** pbyBuffer, long lLinesNum,
                                long lBytesPerLine, long* pStatus) {
    if (!pbyBuffer) {
        // Tested here too, so that a library that isn't loaded is reported ahead of a null buffer.
        if (!jpgPVIsLibJPEGLoaded()) return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
        return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    if (!jpgPVIsLibJPEGLoaded()) return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
    if (lBytesPerLine < 1) return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    if (!pbyId) return fail(pbyId, pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    const int id = *pbyId;
    if (!validId(id) || g_ljSlots[id].coderType != 2) {
        JLOG(kSrc, 1, "Error!!Wrong calling sequence. byId=%d\n", id);
        return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
    }
    LjSlot& s = g_ljSlots[id];
    jpeg_decompress_struct* ds = &s.ds;
    const long height = static_cast<long>(ds->output_height);
    const long width = static_cast<long>(ds->output_width);
    long lines = lLinesNum;
    // Zero or a negative count asks for the whole image, but only on the first read; later it
    // gives no lines. The count is then cut to what is left: with height 100 and posY 90, a
    // request for 20 yields 10.
    if (s.posY == 0 && lLinesNum <= 0) lines = height;
    if (lines > height - s.posY) lines = height - s.posY;
    if (lines < 0) lines = 0;
    const bool grey = ds->output_components == 1;
    if (s.channelSeq > 5 || (grey && s.channelSeq != 0)) {
        JLOG(kSrc, 1, "Error!!Unsupported image: lljChannelSeq[byId]=%ld\n", s.channelSeq);
        return failRelease(pbyId, pStatus, jpg::kMsgNotSupported, jpg::kStUnsupportedField);
    }
    const long outBpp = grey ? 1 : colourBpp(s.channelSeq);
    // A longer line is accepted as padding, a shorter one would make rows overlap. Width 100 with
    // code 4 needs at least 400 bytes. A failure here ends the image, so the caller has to start
    // again with Initialize.
    if (lBytesPerLine < outBpp * width) {
        JLOG(kSrc, 1, "Error!!Bad value: lBytesPerLine=%ld\n", lBytesPerLine);
        return failRelease(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    // Sized from the line count after the cut above. With no lines left, one byte is requested, so
    // that a null result can only mean failure. The buffer belongs to the caller from here on,
    // also when a later row fails.
    if (!*pbyBuffer) {
        uint64_t bytes = 0;
        if (!jpg::sizeProduct(static_cast<uint64_t>(lines), static_cast<uint64_t>(lBytesPerLine), &bytes) ||
            !(*pbyBuffer = AllocateMemory(nullptr, bytes ? bytes : 1, 0))) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %lu\n", -9, static_cast<unsigned long>(bytes));
            return failRelease(pbyId, pStatus, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
    }
    unsigned char* work = nullptr;
    // libjpeg delivers packed R, G, B. Codes 0 and 1 want just that and decode straight into the
    // caller's line; codes 2 to 5 go through a work row.
    const bool rearrange = !grey && s.channelSeq >= 2;
    if (rearrange) {
        work = static_cast<unsigned char*>(AllocateMemoryInternal(nullptr, static_cast<size_t>(3 * width), 0));
        if (!work) {
            JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %ld\n", -9, 3 * width);
            return failRelease(pbyId, pStatus, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
    }
    JLOG(kSrc, 6, "DecoderReadStrip: Id=%d\n", id);
    unsigned char* out = static_cast<unsigned char*>(*pbyBuffer);
    long warn = 0, msg = 0;
    // Row = channel code. The first three entries are the target bytes of R, G and B, the fourth
    // is the filler byte that is set to 0. Code 5 is {1, 2, 3, 0}: byte 0 is cleared and the
    // colours follow it. Three-byte codes don't use the fourth entry.
    static const int kPlace[6][4] = {{0, 1, 2, 0}, {0, 1, 2, 0}, {0, 1, 2, 3},
                                     {2, 1, 0, 0}, {2, 1, 0, 3}, {1, 2, 3, 0}};
    for (long i = 0; i < lines; ++i) {
        unsigned char* line = out + i * lBytesPerLine;
        JSAMPROW row = rearrange ? work : line;
        volatile JDIMENSION got = 0;
        LJ_CALL(&s.dsErr, got = g_lj.LibJPEG_jpeg_read_scanlines(ds, &row, 1));
        if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) break;
        // No row and no error: reading stops with a warning status and a result of 0. The
        // remaining lines of the buffer are left unwritten.
        if (got == 0) {
            JLOG(kSrc, 1, "Warning!!Wrong jpeg length.\n");
            warn = jpg::kStWrongArgument;
            break;
        }
        if (rearrange) {
            const int* p = kPlace[s.channelSeq];
            for (long x = 0; x < width; ++x) {
                // Four bytes per pixel for codes 2, 4 and 5; code 3 is the one rearranged layout
                // with three.
                unsigned char* d = line + 4 * x;
                if (s.channelSeq == 3) d = line + 3 * x;
                d[p[0]] = work[3 * x];
                d[p[1]] = work[3 * x + 1];
                d[p[2]] = work[3 * x + 2];
                if (s.channelSeq != 3) d[p[3]] = 0;
            }
        }
        // Counts only rows really delivered, which is what the next call subtracts from the
        // height.
        ++s.posY;
    }
    // Reached by every way out of the loop, so the work row is freed after an error too.
    FreeMemoryInternal(work);
    if (msg != 0) return fail(pbyId, pStatus, msg, warn);
    jpg::putStatus(pStatus, warn);
    return 0;
}

// Ends the image whatever state it is in and always leaves the id at 0. An id that is already 0
// succeeds, so a second call does no harm.
long jpgLibJPEGDecoderFinish(BYTE* pbyId, long* pStatus) {
    if (!pbyId) {
        return fail(pbyId, pStatus, jpgPVIsLibJPEGLoaded() ? jpg::kMsgFailure : jpg::kMsgDamaged,
                    jpg::kStWrongSequence);
    }
    if (!jpgPVIsLibJPEGLoaded()) return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
    const int id = *pbyId;
    if (id == 0) {
        jpg::putStatus(pStatus, 0);
        return 0;
    }
    if (!validId(id)) return fail(pbyId, pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    LjSlot& s = g_ljSlots[id];
    long warn = 0, msg = 0;
    if (s.coderType == 2) {
        JLOG(kSrc, 6, "Finish decompression: Id=%d\n", id);
        // Lines not read are skipped by aborting instead of finishing, which
        // libjpeg refuses before the last line.
        if (s.ds.output_scanline >= s.ds.output_height) {
            volatile int done = 0;
            LJ_CALL(&s.dsErr, done = g_lj.LibJPEG_jpeg_finish_decompress(&s.ds));
            // A zero return means libjpeg could not reach the end of the data; it raises no error
            // for that, so the failure is set by hand.
            if ((msg = jpgLibJPEGCheck(id, &warn)) == 0 && !done) {
                JLOG(kSrc, 1, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void*>(pbyId));
                msg = jpg::kMsgFailure;
                warn = jpg::kStWrongSequence;
            }
        }
    }
    // Runs after a failed finish as well, so the id is given back either way and msg still carries
    // the failure.
    jpgReset(pbyId, 0);
    *pbyId = 0;
    jpg::putStatus(pStatus, warn);
    return msg;
}

}  // namespace ljstep

// Traces the arguments, then runs the step. The ljstep:: prefix is essential: without it the call
// would find this function and recurse.
long jpgLibJPEGDecoderInitialize(BYTE* pbyId, const void* pbyJFIF, unsigned long ulJFIFSize,
                                 unsigned long lChannelSeq, long* plBitsPerPixel, long* plWidth,
                                 long* plHeight, long* plResolutionX, long* plResolutionY,
                                 long* pStatus) {
    LJ_IN_ID();
    JLOG(kSrc, 2, "In: pbyJFIF=%p\n", pbyJFIF);
    JLOG(kSrc, 2, "In: ulJFIFSize=%lu\n", ulJFIFSize);
    JLOG(kSrc, 2, "In: lChannelSeq=%lu\n", lChannelSeq);
    JLOG(kSrc, 2, "In: plBitsPerPixel=%p\n", static_cast<void*>(plBitsPerPixel));
    JLOG(kSrc, 2, "In: plWidth=%p\n", static_cast<void*>(plWidth));
    JLOG(kSrc, 2, "In: plHeight=%p\n", static_cast<void*>(plHeight));
    JLOG(kSrc, 2, "In: plResolutionX=%p\n", static_cast<void*>(plResolutionX));
    JLOG(kSrc, 2, "In: plResolutionY=%p\n", static_cast<void*>(plResolutionY));
    JLOG(kSrc, 2, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    const long out = ljstep::jpgLibJPEGDecoderInitialize(pbyId, pbyJFIF, ulJFIFSize, lChannelSeq, plBitsPerPixel,
                                                         plWidth, plHeight, plResolutionX, plResolutionY, pStatus);
    LJ_OUT(out);
    return out;
}

long jpgLibJPEGDecoderReadStrip(BYTE* pbyId, void** pbyBuffer, long lLinesNum,
                                long lBytesPerLine, long* pStatus) {
    LJ_IN_ID();
    JLOG(kSrc, 2, "In: pbyBuffer=%p\n", static_cast<void*>(pbyBuffer));
    JLOG(kSrc, 2, "In: lLinesNum=%ld\n", lLinesNum);
    JLOG(kSrc, 2, "In: lBytesPerLine=%ld\n", lBytesPerLine);
    JLOG(kSrc, 2, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    const long out = ljstep::jpgLibJPEGDecoderReadStrip(pbyId, pbyBuffer, lLinesNum, lBytesPerLine, pStatus);
    LJ_OUT(out);
    return out;
}

long jpgLibJPEGDecoderFinish(BYTE* pbyId, long* pStatus) {
    LJ_IN_ID();
    JLOG(kSrc, 2, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    // The entry trace has to come before this call, which clears *pbyId.
    const long out = ljstep::jpgLibJPEGDecoderFinish(pbyId, pStatus);
    LJ_OUT(out);
    return out;
}
