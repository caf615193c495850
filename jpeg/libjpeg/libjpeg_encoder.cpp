// The three compressor steps of the libjpeg-turbo binding.
#include <cstdlib>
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
// Smallest output buffer, in bytes. It takes effect for images below roughly 11.4 million raw
// bytes, where 35 percent would be less.
constexpr uint64_t kMinOutput = 4000000;

bool validId(int id) { return id >= 1 && id < kLjSlots; }

long fail(BYTE* pbyId, long* pStatus, long msg, long status) {
    jpg::putStatus(pStatus, status);
    if (pbyId) *pbyId = 0;
    return msg;
}

// Sampling of the first component from the quality byte; -1 when invalid.
int samplingOf(uint32_t q) {
    // Bits 4 and 5 of the quality byte choose the entry. In the result, 0x20 doubles the
    // horizontal factor and 0x10 the vertical one. A byte of 0x35 picks entry 3, 0x30, which is
    // 2x2; a set bit 6 is refused.
    static const int kCodes[4] = {0x20, 0x00, 0x10, 0x30};
    if (q & 0x40) return -1;
    return kCodes[(q >> 4) & 3];
}

// Patches the height of the SOF0 frame in a finished JPEG.
void patchFrameHeight(unsigned char* d, unsigned long n, long lines) {
    // Starts after the two-byte SOI marker and walks from segment to segment.
    unsigned long p = 2;
    while (p + 4 <= n && d[p] == 0xFF) {
        const int m = d[p + 1];
        // Big-endian, and it counts its own two bytes but not the marker. A segment at 2 with
        // length 16 is therefore followed by one at 2 + 2 + 16 = 20.
        const unsigned long len = (static_cast<unsigned long>(d[p + 2]) << 8) | d[p + 3];
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            // After marker, length and one precision byte, the height sits at p + 5 and p + 6,
            // high byte first: 300 lines are stored as 0x01, 0x2C.
            if (p + 7 <= n) {
                d[p + 5] = static_cast<unsigned char>(lines >> 8);
                d[p + 6] = static_cast<unsigned char>(lines);
            }
            return;
        }
        // Compressed data follows the SOS marker and has no segment lengths to walk by. A length
        // below 2 is malformed, since it must include itself.
        if (m == 0xDA || len < 2) return;
        p += 2 + len;
    }
}
}  // namespace

// The steps themselves; the entry and exit lines are written by the
// public steps at the end of this file.
namespace ljstep {

// Sets up a slot and starts the compressor, so that WriteStrip can feed rows at once. The
// arguments are checked before an id is taken, so a bad value costs no slot.
long jpgLibJPEGEncoderInitialize(BYTE* pbyId, uint32_t lQuality, unsigned long lChannelSeq,
                                 long lBitsPerPixel, long lWidth, long lHeight,
                                 unsigned long lResolutionX, unsigned long lResolutionY,
                                 long* pStatus) {
    const int sampling = samplingOf(lQuality);
    // Maps the low four bits to a libjpeg quality of 20 to 98, in whole numbers: 0 gives 20, 5
    // gives 5 * 78 / 15 + 20 = 46, and 15 gives 98.
    const int quality = static_cast<int>((lQuality & 0xF) * 78 / 15 + 20);
    if (!jpgPVIsLibJPEGLoaded()) {
        JLOG(kSrc, 1, "Error!!LibJPEG isn't loaded.\n");
        return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
    }
    if (lChannelSeq > 5) {
        JLOG(kSrc, 1, "Error!!Bad value: lChannelSeq=%lu\n", lChannelSeq);
        return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    // 8-bit grey has no channel order, so it is accepted with code 0 only.
    if ((lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) ||
        (lBitsPerPixel == 8 && lChannelSeq != 0)) {
        JLOG(kSrc, 1, "Error!!Unsupported image: lBitsPerPixel=%ld\n", lBitsPerPixel);
        return fail(pbyId, pStatus, jpg::kMsgNotSupported, jpg::kStUnsupportedField);
    }
    // A JPEG frame stores both sizes in 16 bits. libjpeg's own limit is slightly lower and shows
    // up as an error from jpeg_start_compress.
    if (lWidth < 1 || lHeight < 1 || lWidth > 65535 || lHeight > 65535) {
        JLOG(kSrc, 1, "Error!!Bad value: lWidth=%ld, lHeight=%ld\n", lWidth, lHeight);
        return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    if (sampling < 0) {
        JLOG(kSrc, 1, "Error!!Bad value: lPVJpgSampling=%d, lPVQuality=%d\n", sampling, quality);
        return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    if (!pbyId) {
        JLOG(kSrc, 1, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void*>(pbyId));
        return fail(pbyId, pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    }
    if (*pbyId >= kLjSlots) {
        JLOG(kSrc, 1, "Error!!Illegal image Id: byId=%d\n", *pbyId);
        return fail(pbyId, pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    }
    if (*pbyId) jpgReset(pbyId, 0);
    long st = 0;
    long msg = jpgAssign(pbyId, &st);
    if (msg != 0) return fail(pbyId, pStatus, msg, st);
    const int id = *pbyId;
    JLOG(kSrc, 6, "Set variables: Id=%d\n", id);

    LjSlot& s = g_ljSlots[id];
    // When the output outgrows the first buffer, libjpeg switches to one from malloc, which must
    // go back through free. The comparison keeps ownBuffer, which comes from the internal
    // allocator, from being released twice or by the wrong function. All of this has to precede
    // the memset.
    if (s.buffer && s.buffer != s.ownBuffer) std::free(s.buffer);
    FreeMemoryInternal(s.ownBuffer);
    FreeMemoryInternal(s.lastLine);
    std::memset(&s, 0, sizeof s);
    s.coderType = 1;
    // Height of an MCU row: 16 lines when the first component has vertical factor 2. Finish pads
    // short images to a multiple of it.
    s.mcuHeight = (sampling & 0x10) ? 16 : 8;
    long warn = 0;

    jpeg_compress_struct* cs = &s.cs;
    cs->err = jpgLibJPEGInstallErrors(&s.csErr, id);
    LJ_CALL(&s.csErr, g_lj.LibJPEG_jpeg_CreateCompress(cs, kLjVersion, sizeof(jpeg_compress_struct)));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);

    // Bits rounded up to bytes. 1000 x 1000 at 24 bits is 3,000,000 bytes, and 35 percent of that
    // is raised to the minimum of 4,000,000; 4000 x 3000 gets about 12.6 million.
    const uint64_t raw = (static_cast<uint64_t>(lBitsPerPixel) * lWidth * lHeight + 7) / 8;
    uint64_t size = static_cast<uint64_t>(raw * 0.35);
    if (size < kMinOutput) size = kMinOutput;
    s.ownBuffer = static_cast<unsigned char*>(AllocateMemoryInternal(nullptr, size, 0));
    if (!s.ownBuffer) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %u\n", -9, static_cast<unsigned>(size));
        // The libjpeg object exists by now, so the slot must be released before fail clears the
        // id.
        jpgLibJPEGReleaseSlot(id);
        return fail(pbyId, pStatus, jpg::kMsgNoMemory, jpg::kStNoMemory);
    }
    s.buffer = s.ownBuffer;
    s.bufferSize = size;
    // libjpeg keeps the addresses of these two fields and writes the final pointer and length into
    // them at the end. They must stay where they are, which the static slot array ensures.
    LJ_CALL(&s.csErr, g_lj.LibJPEG_jpeg_mem_dest(cs, &s.buffer, &s.bufferSize));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);

    // Size, component count and colour space must be set before jpeg_set_defaults, which derives
    // the JPEG colour space and component table from them.
    cs->image_width = static_cast<JDIMENSION>(lWidth);
    cs->image_height = static_cast<JDIMENSION>(lHeight);
    // 32-bit input also counts as three components, because WriteStrip leaves out the fourth byte
    // of each pixel.
    cs->input_components = lBitsPerPixel == 8 ? 1 : 3;
    cs->in_color_space = lChannelSeq == 0 && lBitsPerPixel == 8 ? JCS_GRAYSCALE : JCS_RGB;
    s.channelSeq = static_cast<long>(lChannelSeq);
    LJ_CALL(&s.csErr, g_lj.LibJPEG_jpeg_set_defaults(cs));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);
    // Set after the defaults, which would overwrite it. Unit 1 means dots per inch.
    cs->density_unit = 1;
    cs->X_density = static_cast<UINT16>(lResolutionX);
    cs->Y_density = static_cast<UINT16>(lResolutionY);
    // Replaces the default sampling for colour. With both other components at 1x1, 0x00 means
    // 4:4:4, 0x20 means 4:2:2 and 0x30 means 4:2:0. Grey has a single component and keeps its
    // default.
    if (cs->input_components == 3) {
        cs->comp_info[0].h_samp_factor = (sampling & 0x20) ? 2 : 1;
        cs->comp_info[0].v_samp_factor = (sampling & 0x10) ? 2 : 1;
        for (int c = 1; c < 3; ++c) cs->comp_info[c].h_samp_factor = cs->comp_info[c].v_samp_factor = 1;
    }
    // TRUE limits the quantisation tables to 8-bit values, as baseline JPEG requires.
    LJ_CALL(&s.csErr, g_lj.LibJPEG_jpeg_set_quality(cs, quality, TRUE));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);
    JLOG(kSrc, 6, "LibJPEG_jpeg_start_compress: Id=%d\n", id);
    // Sampling, density and quality are fixed from here on. TRUE makes libjpeg write all tables,
    // so the result stands on its own.
    LJ_CALL(&s.csErr, g_lj.LibJPEG_jpeg_start_compress(cs, TRUE));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);
    jpg::putStatus(pStatus, warn);
    return 0;
}

// Compresses further rows of the image; strips may have any number of lines. Lines beyond the
// height given to Initialize are ignored without an error.
long jpgLibJPEGEncoderWriteStrip(BYTE* pbyId, const void* pbyBuffer, long lLinesNum,
                                 long lBytesPerLine, long* pStatus) {
    if (!jpgPVIsLibJPEGLoaded()) return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
    if (lLinesNum < 1) {  // nothing to write; the id stays the caller's
        jpg::putStatus(pStatus, 0);
        return 0;
    }
    if (!pbyBuffer || lBytesPerLine < 1) {
        JLOG(kSrc, 1, "Error!!Bad value: pbyBuffer=%p, lLinesNum=%ld, lBytesPerLine=%ld\n", pbyBuffer,
             lLinesNum, lBytesPerLine);
        return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    if (!pbyId) return fail(pbyId, pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    const int id = *pbyId;
    if (!validId(id) || g_ljSlots[id].coderType != 1) {
        JLOG(kSrc, 1, "Error!!Wrong calling sequence. byId=%d\n", id);
        return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
    }
    LjSlot& s = g_ljSlots[id];
    jpeg_compress_struct* cs = &s.cs;
    const long width = static_cast<long>(cs->image_width);
    const int comps = cs->input_components;
    // Bytes per source pixel for each channel code. The code decides the step from pixel to pixel,
    // not the bit depth passed to Initialize.
    static const int kInBpp[6] = {3, 3, 4, 3, 4, 4};
    const long inBpp = comps == 1 ? 1 : kInBpp[s.channelSeq];
    if (lBytesPerLine < inBpp * width) {
        JLOG(kSrc, 1, "Error!!Bad value: pbyBuffer=%p, lLinesNum=%ld, lBytesPerLine=%ld\n", pbyBuffer,
             lLinesNum, lBytesPerLine);
        return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    const long lineSize = width * comps;
    unsigned char* work = nullptr;
    // Codes 0 and 1 already have the order libjpeg reads, so the caller's line is used in place.
    // The others are converted into this row first.
    if (comps == 3 && s.channelSeq >= 2) {
        // Goes up to the next multiple of 16, even from an exact one: 300 becomes 304 and 320
        // becomes 336.
        const long rounded = (lineSize / 16 + 1) * 16;
        work = static_cast<unsigned char*>(AllocateMemoryInternal(nullptr, static_cast<size_t>(rounded), 0));
        if (!work) {
            jpgLibJPEGReleaseSlot(id);
            return fail(pbyId, pStatus, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
    }
    // Allocated with the first strip and kept in the slot for all later ones, since Finish needs
    // it.
    if (!s.lastLine) {
        s.lastLine = static_cast<unsigned char*>(AllocateMemoryInternal(nullptr, static_cast<size_t>(lineSize), 0));
        if (!s.lastLine) {
            // The work row is local to this call and unknown to the slot, so releasing the slot
            // would not free it.
            FreeMemoryInternal(work);
            jpgLibJPEGReleaseSlot(id);
            return fail(pbyId, pStatus, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
        s.lastLineSize = lineSize;
    }
    JLOG(kSrc, 6, "EncoderWriteStrip: Id=%d\n", id);
    const unsigned char* src = static_cast<const unsigned char*>(pbyBuffer);
    long warn = 0, msg = 0;
    JSAMPROW row = nullptr;
    for (long i = 0; i < lLinesNum && cs->next_scanline < cs->image_height; ++i) {
        const unsigned char* line = src + i * lBytesPerLine;
        if (work) {
            // Channel codes 2..5 become R, G, B.
            static const int kOff[6][3] = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {1, 2, 3}};
            // Source offsets of R, G and B within a pixel. Code 4, {2, 1, 0}, reads B, G, R and
            // skips the fourth byte; code 5, {1, 2, 3}, skips the first.
            const int* o = kOff[s.channelSeq];
            for (long x = 0; x < width; ++x) {
                const unsigned char* px = line + x * inBpp;
                work[3 * x] = px[o[0]];
                work[3 * x + 1] = px[o[1]];
                work[3 * x + 2] = px[o[2]];
            }
            row = work;
        } else {
            // The cast is needed only for libjpeg's row type; the compressor reads the row and
            // doesn't change it.
            row = const_cast<JSAMPROW>(line);
        }
        LJ_CALL(&s.csErr, g_lj.LibJPEG_jpeg_write_scanlines(cs, &row, 1));
        if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) break;
        // Keeps the row as libjpeg received it, after conversion, so Finish can repeat it without
        // knowing the channel code.
        std::memcpy(s.lastLine, row, static_cast<size_t>(lineSize));
        // Counts the caller's lines only. The padding rows in Finish go past it, which keeps the
        // real height known.
        ++s.posY;
    }
    FreeMemoryInternal(work);
    if (msg != 0) return fail(pbyId, pStatus, msg, warn);
    jpg::putStatus(pStatus, warn);
    return 0;
}

// Completes the JPEG, hands it to the caller and gives the id back. As in the decoder, an id of 0
// succeeds without doing anything, and the outputs are then left as they were.
long jpgLibJPEGEncoderFinish(BYTE* pbyId, void** pbyJFIF, unsigned long* pulJFIFBufferSize,
                             long* pStatus) {
    if (!pbyJFIF || !pulJFIFBufferSize) {
        if (!jpgPVIsLibJPEGLoaded()) return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
        JLOG(kSrc, 1, "Error!!Bad value: pbyJFIF=%p, pulJFIFBufferSize=%p\n", static_cast<void*>(pbyJFIF),
             static_cast<void*>(pulJFIFBufferSize));
        return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStNullPointer);
    }
    if (!pbyId) return fail(pbyId, pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    if (!jpgPVIsLibJPEGLoaded()) return fail(pbyId, pStatus, jpg::kMsgDamaged, jpg::kStWrongSequence);
    const int id = *pbyId;
    if (id == 0) {
        jpg::putStatus(pStatus, 0);
        return 0;
    }
    if (!validId(id) || g_ljSlots[id].coderType != 1)
        return fail(pbyId, pStatus, jpg::kMsgFailure, jpg::kStWrongSequence);
    LjSlot& s = g_ljSlots[id];
    jpeg_compress_struct* cs = &s.cs;
    JLOG(kSrc, 6, "Finish compression: Id=%d\n", id);
    long warn = 0, msg = 0;
    long written = s.posY;
    // Without a single line there is nothing to repeat as padding, so the image is dropped as an
    // error.
    if (written == 0 || cs->image_height == 0) {
        JLOG(kSrc, 1, "Error!!Bad value: ljJCS[byId].image_height=%u\n", cs->image_height);
        jpgLibJPEGReleaseSlot(id);
        return fail(pbyId, pStatus, jpg::kMsgBadValue, jpg::kStWrongArgument);
    }
    if (written < static_cast<long>(cs->image_height)) {
        JLOG(kSrc, 1, "Warning!!Wrong jpeg length. byId=%d, lljImagePosY[byId]=%ld, ljJCS[byId].image_height=%u\n",
             id, written, cs->image_height);
        // The frame header already holds the full height: the last MCU row
        // is completed by repeating the last line, the compressor is told
        // that this is the height, and the frame is patched to the lines
        // actually given, so the JPEG is whole and of the right size.
        long padded = (written + s.mcuHeight - 1) / s.mcuHeight * s.mcuHeight;
        // 37 lines with MCU height 16 are padded to 48. With 98 lines of a 100-line image the
        // rounding gives 112, which is cut back to 100, because libjpeg takes no rows past the
        // height.
        if (padded > static_cast<long>(cs->image_height)) padded = cs->image_height;
        JSAMPROW row = s.lastLine;
        while (msg == 0 && static_cast<long>(cs->next_scanline) < padded) {
            LJ_CALL(&s.csErr, g_lj.LibJPEG_jpeg_write_scanlines(cs, &row, 1));
            msg = jpgLibJPEGCheck(id, &warn);
        }
        if (msg != 0) return fail(pbyId, pStatus, msg, warn);
        // jpeg_finish_compress raises an error if fewer rows than image_height were written, so
        // this must be lowered first.
        cs->image_height = static_cast<JDIMENSION>(padded);
        warn = jpg::kStWrongArgument;
    }
    // Writes out what is still held back, then stores the final pointer and length in s.buffer and
    // s.bufferSize. Neither is meaningful as output before this call.
    LJ_CALL(&s.csErr, g_lj.LibJPEG_jpeg_finish_compress(cs));
    if ((msg = jpgLibJPEGCheck(id, &warn)) != 0) return fail(pbyId, pStatus, msg, warn);
    JLOG(kSrc, 6, "Output image buffer: Id=%d\n", id);
    if (written < static_cast<long>(s.cs.image_height) && s.buffer)
        patchFrameHeight(s.buffer, s.bufferSize, written);
    if (s.buffer && s.bufferSize > 0) {
        // The compressed size is known only now, so a buffer allocated for the caller fits it
        // exactly.
        if (!*pbyJFIF) {
            *pbyJFIF = AllocateMemory(nullptr, s.bufferSize, 0);
            if (!*pbyJFIF) {
                jpgReset(pbyId, 0);
                return fail(pbyId, pStatus, jpg::kMsgNoMemory, jpg::kStNoMemory);
            }
        }
        // Has to come before jpgReset, as the source belongs to the slot.
        std::memcpy(*pbyJFIF, s.buffer, s.bufferSize);
        *pulJFIFBufferSize = s.bufferSize;
    }
    jpgReset(pbyId, 0);
    if (pbyId) *pbyId = 0;
    jpg::putStatus(pStatus, warn);
    return 0;
}

}  // namespace ljstep

long jpgLibJPEGEncoderInitialize(BYTE* pbyId, uint32_t lQuality, unsigned long lChannelSeq,
                                 long lBitsPerPixel, long lWidth, long lHeight,
                                 unsigned long lResolutionX, unsigned long lResolutionY,
                                 long* pStatus) {
    LJ_IN_ID();
    JLOG(kSrc, 2, "In: lQuality=%u\n", lQuality);
    JLOG(kSrc, 2, "In: lChannelSeq=%lu\n", lChannelSeq);
    JLOG(kSrc, 2, "In: lBitsPerPixel=%ld\n", lBitsPerPixel);
    JLOG(kSrc, 2, "In: lWidth=%ld\n", lWidth);
    JLOG(kSrc, 2, "In: lHeight=%ld\n", lHeight);
    JLOG(kSrc, 2, "In: lResolutionX=%lu\n", lResolutionX);
    JLOG(kSrc, 2, "In: lResolutionY=%lu\n", lResolutionY);
    JLOG(kSrc, 2, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    // The step has the same name, so the ljstep:: prefix selects it instead of this function.
    const long out = ljstep::jpgLibJPEGEncoderInitialize(pbyId, lQuality, lChannelSeq, lBitsPerPixel, lWidth,
                                                         lHeight, lResolutionX, lResolutionY, pStatus);
    LJ_OUT(out);
    return out;
}

long jpgLibJPEGEncoderWriteStrip(BYTE* pbyId, const void* pbyBuffer, long lLinesNum,
                                 long lBytesPerLine, long* pStatus) {
    LJ_IN_ID();
    JLOG(kSrc, 2, "In: pbyBuffer=%p\n", pbyBuffer);
    JLOG(kSrc, 2, "In: lLinesNum=%ld\n", lLinesNum);
    JLOG(kSrc, 2, "In: lBytesPerLine=%ld\n", lBytesPerLine);
    JLOG(kSrc, 2, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    const long out = ljstep::jpgLibJPEGEncoderWriteStrip(pbyId, pbyBuffer, lLinesNum, lBytesPerLine, pStatus);
    LJ_OUT(out);
    return out;
}

long jpgLibJPEGEncoderFinish(BYTE* pbyId, void** pbyJFIF, unsigned long* pulJFIFBufferSize,
                             long* pStatus) {
    LJ_IN_ID();
    JLOG(kSrc, 2, "In: pbyJFIF=%p\n", static_cast<void*>(pbyJFIF));
    JLOG(kSrc, 2, "In: pulJFIFBufferSize=%p\n", static_cast<void*>(pulJFIFBufferSize));
    JLOG(kSrc, 2, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    const long out = ljstep::jpgLibJPEGEncoderFinish(pbyId, pbyJFIF, pulJFIFBufferSize, pStatus);
    // On failure the step may have left the size unset, so it is traced only for a result of 0.
    if (out == 0 && pulJFIFBufferSize) JLOG(kSrc, 2, "Out: pulJFIFBufferSize[0]=%lu\n", *pulJFIFBufferSize);
    LJ_OUT(out);
    return out;
}
