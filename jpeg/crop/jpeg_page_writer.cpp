// Result-buffer sizing follows the page's expected size; a buffer this
// writer allocated grows in 4 MiB steps whenever less than 4 MiB are left,
// and before a part that would not fit, so that no part is ever refused or
// copied past the end of a buffer.
#include "jpeg_page_writer.h"

#include <cstring>
#include <limits>

#include "../codec/codec_interface.h"
#include "../facade/facade.h"
#include "../ks_jpeg.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "codec_route.h"
#include "crop_types.h"
#include "jfif_stitcher.h"

namespace {
using jpgcrop::kSrc;
constexpr uint64_t kMiB = 1u << 20;
constexpr uint64_t kMinCapacity = 4 * kMiB;
constexpr uint64_t kMaxInitialCapacity = 8 * kMiB;
// Equals kMinCapacity + kAllocationSlack: 4194304 + 4001024 = 8195328. A block allocated by this
// writer is thus 4001024 bytes larger than the capacity recorded for it, in grow() as well.
constexpr uint64_t kSmallAllocation = 8195328;
constexpr uint64_t kAllocationSlack = 4001024;
constexpr uint64_t kGrowStep = 4 * kMiB;
constexpr uint64_t kGrowAllocation = 8195328;
// The capacity is stored in an int field and the slack comes on top; this limit keeps both within
// int32_t.
constexpr uint64_t kMaxCapacity = std::numeric_limits<int32_t>::max() - kGrowAllocation;

long fail(long* status, long msg, long st) {
    jpg::putStatus(status, st);
    return msg;
}
}  // namespace

// Releases only the strip buffer. The result buffer is not touched, so after a failure the caller
// needs abandon() to get it released.
JpegPageWriter::~JpegPageWriter() { FreeMemoryInternal(strip_); }

long JpegPageWriter::begin(const PageWriterSetup& s, long* status) {
    s_ = s;
    const uint64_t lineBytes = static_cast<uint64_t>(s.bytesPerPixel) * s.width;
    uint64_t capacity = 0, allocation = 0;
    own_ = *s.pDes == nullptr;
    // A caller's buffer comes without a size, so its capacity is taken as one raw page, raised to
    // 4 MiB if smaller. The buffer has to be at least that large, and it is not grown later.
    if (!own_) {
        capacity = lineBytes * s.height;
        if (capacity < kMinCapacity) capacity = kMinCapacity;
        if (capacity > kMaxCapacity) capacity = kMaxCapacity;
    } else {
        const uint64_t q = static_cast<uint64_t>(s.quality.ownQuality);
        // Expected size: a share of the raw bytes that rises with quality, plus 1 MiB. At quality
        // 75, 75 / 30 + 6 = 8 and 8 / 8 = 1, so a 1000 x 1000 grey page gives 1000000 + 1048576 =
        // 2048576 bytes and starts at the 4 MiB minimum.
        const uint64_t e = (((q / 30 + 6) * lineBytes) >> 3) * s.height + kMiB;
        if (e < kMinCapacity) {
            capacity = kMinCapacity;
            allocation = kSmallAllocation;
        } else {
            capacity = e < kMaxInitialCapacity ? e : kMaxInitialCapacity;
            allocation = capacity + kAllocationSlack;
        }
        *s.pDes = AllocateMemory(nullptr, allocation, 0);
        if (!*s.pDes) {
            JLOG(kSrc, 1, "Error!!Memory allocated failed, size=%llu\n", static_cast<unsigned long long>(allocation));
            return fail(status, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
    }
    // Room for 128 raw lines with 32 spare bytes each, at least 1 MiB, plus 1024. This is a first
    // guess: encodePart() enlarges the buffer when a strip codes larger.
    stripCap_ = (lineBytes + 32) * jpgcrop::kStripLines;
    if (stripCap_ < kMiB) stripCap_ = kMiB;
    stripCap_ += 1024;
    // One codec for every part of the page: parts coded with other tables
    // could not be joined as restart intervals.
    useLib_ = jpgCropUsesLibJpeg();
    if (!useLib_) {
        strip_ = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, stripCap_, 0));
        if (!strip_) {
            JLOG(kSrc, 1, "Error!!Memory allocated failed, size=%llu\n", static_cast<unsigned long long>(stripCap_));
            return fail(status, jpg::kMsgNoMemory, jpg::kStNoMemory);
        }
    }
    JLOG(kSrc, 3, "Send output image...\n");
    std::memset(&rec_, 0, sizeof rec_);
    rec_.pJFIF = static_cast<BYTE*>(*s.pDes);
    rec_.nJFIFMemSize = static_cast<int>(capacity);
    rec_.nBitPerPixel = s.bytesPerPixel == 1 ? 8 : 24;
    rec_.nWidth = static_cast<int>(s.width);
    rec_.nHeight = static_cast<int>(s.height);
    rec_.nHeightStrip = s.height <= jpgcrop::kStripLines ? static_cast<int>(s.height) : jpgcrop::kStripLines;
    rec_.nResolutionX = static_cast<int>(s.xRes);
    rec_.nResolutionY = static_cast<int>(s.yRes);
    rec_.nSampling = static_cast<int>(s.quality.sampling);
    rec_.nDRI = s.height > jpgcrop::kStripLines ? -1 : 0;
    begun_ = true;
    return fail(status, 0, 0);
}

// Codes one part as a complete JFIF and hands out a borrowed pointer in *jfif. With the library
// codec it points to *toFree, which the caller frees; with the own codec it points to strip_,
// which the next part overwrites.
long JpegPageWriter::encodePart(const uint8_t* src, long lines, long stride, const uint8_t** jfif,
                                unsigned long* size, void** toFree, long* status) {
    const long bits = 8 * s_.bytesPerPixel;
    long msg = 0;
    if (useLib_) {
        BYTE id = 0;
        msg = jpgLibJPEGEncoderInitialize(&id, static_cast<uint32_t>(s_.qualityByte),
                                          static_cast<unsigned long>(s_.channelSeq), bits, s_.width, lines,
                                          static_cast<unsigned long>(s_.xRes), static_cast<unsigned long>(s_.yRes),
                                          status);
        if (msg == 0) msg = jpgLibJPEGEncoderWriteStrip(&id, src, lines, stride, status);
        // Finished into a buffer of exactly the strip's size: nothing is
        // copied into a buffer that might be too small for it.
        if (msg == 0) msg = jpgLibJPEGEncoderFinish(&id, toFree, size, status);
        jpgReset(&id, 0);
        *jfif = static_cast<const uint8_t*>(*toFree);
    } else {
        int32_t id = 0;
        unsigned long encoded = 0;
        long out = PVJPGJpegEncoder(&id, 0, s_.quality.sampling, static_cast<unsigned long>(s_.quality.ownQuality),
                                    bits, static_cast<unsigned long>(s_.channelSeq), s_.width, lines, s_.xRes,
                                    s_.yRes);
        // This codec reports success as 1, so each step runs only while out is still 1.
        // jpgGetPVMessage() turns the last value into the form used here, where 0 is success.
        if (out == 1) out = PVJPGWriteStrip(&id, src, 0, lines, static_cast<unsigned long>(stride), &encoded);
        if (out == 1 && encoded == 0) {
            PVJPGResetJpeg(&id);
            return fail(status, jpg::kMsgFailure, jpg::kStWrongArgument);
        }
        // The coded size is known only once the strip is written, so the buffer is enlarged
        // between that and PVJPGReadJFIF().
        if (out == 1 && encoded > stripCap_) {
            void* bigger = AllocateMemoryInternal(strip_, encoded, 0);
            if (!bigger) {
                PVJPGResetJpeg(&id);
                return fail(status, jpg::kMsgNoMemory, jpg::kStNoMemory);
            }
            strip_ = static_cast<uint8_t*>(bigger);
            stripCap_ = encoded;
        }
        if (out == 1) out = PVJPGReadJFIF(&id, strip_, stripCap_);
        if (id != 0 && PVJPGResetJpeg(&id) != 1)
            JLOG(kSrc, 1, "Warning!!Jpeg Encoder reset failed, still continue: Msg=%d\n", -4000);
        msg = jpgGetPVMessage(static_cast<int>(out), status);
        *jfif = strip_;
        *size = encoded;
    }
    // Covers the library path too: a part without bytes counts as a failure even if the encoder
    // reported success.
    if (msg == 0 && *size == 0) return fail(status, jpg::kMsgFailure, jpg::kStWrongArgument);
    return msg;
}

// Moves the result to a larger block, in 4 MiB steps until atLeast is reached, or by one step if
// the capacity already suffices, as with grow(0). From 8 MiB, an atLeast of 9 MiB gives 12 MiB. On
// false, the old buffer and the record are unchanged.
bool JpegPageWriter::grow(uint64_t atLeast) {
    uint64_t capacity = static_cast<uint64_t>(rec_.nJFIFMemSize);
    while (capacity < atLeast) capacity += kGrowStep;
    if (capacity == static_cast<uint64_t>(rec_.nJFIFMemSize)) capacity += kGrowStep;
    if (capacity > kMaxCapacity) return false;
    const uint64_t allocation = capacity - kGrowStep + kGrowAllocation;
    void* bigger = AllocateMemory(nullptr, allocation, 0);
    if (!bigger) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate size: %llu\n", -9, static_cast<unsigned long long>(allocation));
        return false;
    }
    // Only the nJFIFSize bytes in use are carried over. Afterwards the record and *pDes both have
    // to name the new block, since abandon() frees through *pDes.
    std::memcpy(bigger, rec_.pJFIF, static_cast<size_t>(rec_.nJFIFSize));
    FreeMemory(rec_.pJFIF);
    rec_.pJFIF = static_cast<BYTE*>(bigger);
    *s_.pDes = bigger;
    rec_.nJFIFMemSize = static_cast<int>(capacity);
    return true;
}

long JpegPageWriter::append(const uint8_t* jfif, unsigned long size, long* status) {
    // Before the first part nJFIFSize is still 0, so at least the 1024 bytes of the header area
    // are counted as used.
    const uint64_t used = rec_.nJFIFSize > jpgcrop::kStitchHeaderArea ? rec_.nJFIFSize : jpgcrop::kStitchHeaderArea;
    // A buffer allocated here is enlarged before the copy. Asking for 4 MiB beyond the part spares
    // a second growth right after it.
    if (own_ && used + size + 1 >= static_cast<uint64_t>(rec_.nJFIFMemSize) && !grow(used + size + 2 + kMinCapacity))
        return fail(status, jpg::kMsgNoMemory, jpg::kStNoMemory);
    if (size > static_cast<unsigned long>(std::numeric_limits<int>::max())) return fail(status, jpg::kMsgDamaged, jpg::kStWrongSequence);
    const int out = jpgJFIFWrite(&rec_, jfif, static_cast<int>(size), 0);
    if (out < 1) {
        JLOG(kSrc, 1, "Error!!Failed: nMsg=%d\n", out);
        return fail(status, jpg::kMsgDamaged, jpg::kStWrongSequence);
    }
    // Restores the 4 MiB reserve for the next part; a single step is enough for that.
    if (own_ && static_cast<uint64_t>(rec_.nJFIFMemSize) - rec_.nJFIFSize < kMinCapacity && !grow(0))
        return fail(status, jpg::kMsgNoMemory, jpg::kStNoMemory);
    return 0;
}

long JpegPageWriter::addPart(const uint8_t* src, long lines, long stride, long* status) {
    const uint8_t* jfif = nullptr;
    unsigned long size = 0;
    void* toFree = nullptr;
    long msg = encodePart(src, lines, stride, &jfif, &size, &toFree, status);
    if (msg == 0) msg = append(jfif, size, status);
    else JLOG(kSrc, 1, "Error!!Jpeg failed: ImageId=%d, Out=%ld, Status=%ld\n", 0, msg, status ? *status : 0);
    if (toFree) FreeMemory(toFree);
    return msg;
}

// Belongs after the last part. On failure own_ stays set, so that abandon() can still release the
// buffer.
long JpegPageWriter::finish(unsigned long* size, long* status) {
    JLOG(kSrc, 4, "Save output with Jpeg image. Send output image...\n");
    const int out = jpgJFIFWrite(&rec_, nullptr, 0, 1);
    if (out < 1) {
        JLOG(kSrc, 1, "Error!!Failed: nMsg=%d\n", out);
        jpgJFIFFree(&rec_);
        return fail(status, jpg::kMsgDamaged, jpg::kStWrongSequence);
    }
    *size = static_cast<unsigned long>(rec_.nJFIFSize);
    // Zero-fills the record, so the size has to be read out before it.
    jpgJFIFFree(&rec_);
    own_ = false;  // the result is the caller's now
    return fail(status, 0, 0);
}

void JpegPageWriter::abandon(bool keepResult) {
    // Goes through *pDes and not the record, because begin() can fail after allocating the result
    // but before the record is set up. After a successful finish(), own_ is false and nothing is
    // released.
    if (own_ && !keepResult && s_.pDes && *s_.pDes) {
        FreeMemory(*s_.pDes);
        *s_.pDes = nullptr;
    }
    own_ = false;
    jpgJFIFFree(&rec_);
}
