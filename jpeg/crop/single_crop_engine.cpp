// JPGKSJpegCrop: cuts one page to its rectangle, optionally places it on a
// canvas, and delivers raw lines or one JFIF built from 128-line parts. The
// page is never decoded whole: JPEG input goes through one strip buffer.
#include "single_crop_engine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "../facade/facade.h"
#include "../ks_jpeg.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "crop_geometry.h"
#include "crop_quality.h"
#include "crop_types.h"
#include "document_detection.h"
#include "jpeg_page_writer.h"
#include "line_source.h"
#include "pixel_layout.h"
#include "whole_image_encoder.h"

namespace {
using jpgcrop::kSrc;
// Same limits as the check on JPEG input: width below 65536, height below 65521.
constexpr long kMaxJpegWidth = 65535, kMaxJpegHeight = 65520;

// Call parameters as passed in. plW, plH and plBpl work both ways: canvas size on entry, result
// size on return.
struct Args {
    long threads, doCrop, doFixed, inJpeg;
    const uint8_t* src;
    unsigned long jpegSize;
    long bits, seq, width, height, bpl, xRes, yRes, outJpeg, quality;
    void** pDes;
    unsigned long* pulSize;
    long desSeq;
    const long* pad;
    long *plW, *plH, *plBpl;
};

struct Failure {
    long msg, status;
    const char* line;
};

// Serves one call. run has prepare check the arguments, move the input, open it and fix the
// geometry; after that one of the two output methods fills the result. The result size is written
// back at the end of run, also after a failure.
class SingleCropEngine {
public:
    explicit SingleCropEngine(const Args& a) : a_(a) {}
    // inputCopy_ comes from AllocateMemoryInternal and converted_ from the encoder, so each needs
    // its own release call.
    ~SingleCropEngine() {
        FreeMemoryInternal(inputCopy_);
        if (converted_) FreeMemory(converted_);
    }
    long run(long* status);

private:
    long prepare(long* status);
    // A null what suppresses the log line; the status is written either way.
    long fail(long msg, long st, const char* what, long* status) {
        if (what) JLOG(kSrc, 1, "Error!!%s: Out=%ld, Status=%ld\n", what, msg, st);
        jpg::putStatus(status, st);
        return msg;
    }
    long checkArguments(long* status);
    long moveInputAside(long* status);
    long openInput(long* status);
    long decideGeometry(long* status);
    long outputJpeg(long* status);
    long outputRaw(long* status);
    const uint8_t* imageLines(long o, long n, long* msg, long* status);
    void buildLine(uint8_t* dst, const uint8_t* src, bool image) const;
    // Source rows can go to the encoder as they are when no canvas surrounds them and both layouts
    // agree.
    bool inPlace() const { return !canvas_ && sameLayout(in_, out_); }

    Args a_;
    CropQuality cq_{};
    bool canvas_ = false;
    // Points to the caller's data, to inputCopy_ or to converted_, and owns nothing itself.
    const uint8_t* input_ = nullptr;
    unsigned long inputSize_ = 0;
    bool inputJpeg_ = false;
    uint8_t* inputCopy_ = nullptr;
    void* converted_ = nullptr;
    StripDecoder decoder_;
    LineSource source_;
    // b_ and d_ are the bytes per pixel of input and output.
    long b_ = 1, inSeq_ = 0, outSeq_ = 0, d_ = 1;
    long bits_ = 0, width_ = 0, height_ = 0, xRes_ = 0, yRes_ = 0, stride_ = 0;
    PixelLayout in_, out_;
    CropGeometry g_;
    // One full-width output line in the pad colour, filled only when there is a canvas.
    std::vector<uint8_t> canvasLine_;
    bool allocatedResult_ = false;
    long canvasW_ = 0, canvasH_ = 0;
    unsigned long jpegSize_ = 0;
};

long SingleCropEngine::checkArguments(long* status) {
    if (a_.threads < 1) return fail(jpg::kMsgBadValue, jpg::kStWrongArgument, "Kestova Jpeg failed", status);
    // Pointers are tested before the canvas limit below reads through plW and plH. The pad values
    // are needed only for a fixed size.
    if (!a_.src || !a_.pDes || !a_.pulSize || !a_.plW || !a_.plH || !a_.plBpl || (a_.doFixed && !a_.pad))
        return fail(jpg::kMsgBadValue, jpg::kStNullPointer, "Kestova Jpeg failed", status);
    if (a_.inJpeg) {
        // For JPEG input only the upper limits of the passed size are tested; the size and depth
        // that count come from the decoder in openInput.
        if (a_.width >= 65536 || a_.height >= 65521 || a_.jpegSize == 0)
            return fail(jpg::kMsgBadValue, jpg::kStWrongArgument, "Kestova Jpeg failed", status);
    } else {
        if (a_.bits != 8 && a_.bits != 24 && a_.bits != 32)
            return fail(jpg::kMsgNotSupported, -1008, "Kestova Jpeg unsupported", status);
        if (a_.width < 1 || a_.height < 1 || a_.bpl < a_.width * a_.bits / 8)
            return fail(jpg::kMsgBadValue, jpg::kStWrongArgument, "Kestova Jpeg failed", status);
    }
    if (a_.outJpeg && a_.doFixed && (*a_.plW > kMaxJpegWidth || *a_.plH > kMaxJpegHeight))
        return fail(jpg::kMsgNotSupported, -1008, "Kestova Jpeg unsupported", status);
    return 0;
}

// Input that lies in the result buffer is moved out of the way first; a
// long raw page is compressed rather than copied.
long SingleCropEngine::moveInputAside(long* status) {
    input_ = a_.src;
    inputSize_ = a_.jpegSize;
    inputJpeg_ = a_.inJpeg != 0;
    // Only an equal start address counts as a clash. Without the steps below, writing the result
    // would overwrite lines not yet read.
    if (*a_.pDes != a_.src) return 0;
    if (inputJpeg_) {
        inputCopy_ = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, a_.jpegSize + jpgcrop::kOneShotSlack, 0));
        if (!inputCopy_) {
            JLOG(kSrc, 1, "Error!!Memory allocated failed, size=%lu\n", a_.jpegSize + jpgcrop::kOneShotSlack);
            return fail(jpg::kMsgNoMemory, jpg::kStNoMemory, nullptr, status);
        }
        std::memcpy(inputCopy_, a_.src, a_.jpegSize);
        input_ = inputCopy_;
        return 0;
    }
    // An unknown resolution counts as a short page.
    const bool shortPage = a_.yRes <= 0 || a_.height / static_cast<double>(a_.yRes) < jpgcrop::kRawModeInches;
    uint64_t bytes = 0;
    // sizeProduct has to come first, as it fills bytes for the allocation. If either fails,
    // control falls through to the JPEG conversion below instead of giving up.
    if (shortPage && jpg::sizeProduct(a_.height, a_.bpl, &bytes) &&
        (inputCopy_ = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, bytes, 0)))) {
        // Only pixel bytes are copied: 100 pixels of 24 bits with 304 bytes per line copy 300 and
        // leave 4. Line starts keep their distance, so the caller's stride still fits the copy.
        const long line = (a_.bits * a_.width + 7) / 8;
        for (long y = 0; y < a_.height; ++y) std::memcpy(inputCopy_ + y * a_.bpl, a_.src + y * a_.bpl, line);
        input_ = inputCopy_;
        return 0;
    }
    if (shortPage) JLOG(kSrc, 1, "Warning!!Memory allocated failed, convert to Jpeg.\n");
    JLOG(kSrc, 1, "Convert RAW image into Jpeg format.\n");
    long msg = jpgCropEncodeWhole(a_.src, a_.bits, a_.seq, a_.width, a_.height, a_.bpl, a_.xRes, a_.yRes,
                                  jpgcrop::kQualityConvert, &converted_, &inputSize_, status);
    if (msg != 0) return fail(msg, status ? *status : 0, "Kestova Jpeg failed", status);
    input_ = static_cast<const uint8_t*>(converted_);
    // From here on openInput treats the page as JPEG and no longer uses the caller's channel code
    // and stride.
    inputJpeg_ = true;
    return 0;
}

long SingleCropEngine::openInput(long* status) {
    bits_ = a_.bits, width_ = a_.width, height_ = a_.height, xRes_ = a_.xRes, yRes_ = a_.yRes;
    if (inputJpeg_) {
        long msg = decoder_.open(input_, inputSize_, status);
        if (msg != 0) return fail(msg, status ? *status : 0, "Jpeg failed", status);
        bits_ = decoder_.bits(), width_ = decoder_.width(), height_ = decoder_.height();
        // A decoder resolution that is not positive leaves the caller's value in force.
        if (decoder_.xRes() > 0) xRes_ = decoder_.xRes();
        if (decoder_.yRes() > 0) yRes_ = decoder_.yRes();
        if ((bits_ != 8 && bits_ != 24 && bits_ != 32) || width_ < 1 || width_ > 65535 || height_ < 1 ||
            height_ > 65535) {
            JLOG(kSrc, 1, "Error!!Not supported mode: nBitsPerPixel=%ld\n", bits_);
            return fail(jpg::kMsgNotSupported, jpg::kStUnsupportedBits, nullptr, status);
        }
        b_ = decoder_.bytesPerPixel();
        inSeq_ = b_ == 1 ? 0 : 1;
        stride_ = b_ * width_;
        msg = source_.useJpeg(&decoder_, stride_, cq_.mcuHeight, status);
        if (msg != 0) return fail(msg, jpg::kStNoMemory, nullptr, status);
    } else {
        b_ = bits_ / 8;
        inSeq_ = a_.seq;
        stride_ = a_.bpl;
        source_.useRaw(input_, height_, stride_);
    }
    // Grey input stays grey whatever code the caller asks for, so desSeq is not even range-checked
    // in that case.
    outSeq_ = b_ == 1 ? 0 : a_.desSeq;
    if (inSeq_ < 0 || inSeq_ > 5 || outSeq_ < 0 || outSeq_ > 5)
        return fail(jpg::kMsgNotSupported, jpg::kStUnsupportedField, nullptr, status);
    d_ = outputBytesFor(outSeq_, b_);
    if (!lookUpLayout(b_, inSeq_, &in_) || !lookUpLayout(d_, outSeq_, &out_))
        return fail(jpg::kMsgBadValue, jpg::kStWrongArgument, "Jpeg failed", status);
    return 0;
}

long SingleCropEngine::decideGeometry(long* status) {
    // The range starts as the whole page, with x2 and y2 one past the last column and line. It
    // stays so when no detection is asked for.
    g_.x1 = 0, g_.x2 = width_, g_.y1 = 0, g_.y2 = height_;
    if (a_.doCrop) {
        StripReader read = [this](long y0, long n, long* stride, long* msg, long* st) {
            *stride = source_.stride();
            return source_.lines(y0, n, msg, st);
        };
        long msg = detectDocument(DetectionInput{width_, height_, b_, inSeq_, xRes_, yRes_}, read, &g_, status);
        if (msg != 0) return msg;
        if (inputJpeg_) {  // the output pass decodes the page again from its top
            if ((msg = decoder_.open(input_, inputSize_, status)) != 0) return fail(msg, status ? *status : 0, "Jpeg failed", status);
            if ((msg = source_.useJpeg(&decoder_, stride_, cq_.mcuHeight, status)) != 0) return msg;
        }
    }
    if (canvas_) placeOnCanvas(&g_, canvasW_, canvasH_);
    else placeWithoutCanvas(&g_);
    if (canvas_) {
        // The canvas line waits until here because its length depends on outWidth, which is known
        // only after placement.
        canvasLine_.resize(static_cast<size_t>(d_ * g_.outWidth));
        fillCanvasLine(canvasLine_.data(), out_, g_.outWidth, a_.pad);
    }
    return 0;
}

// Output line o of the result is image line y1 + o while the image lasts.
const uint8_t* SingleCropEngine::imageLines(long o, long n, long* msg, long* status) {
    return source_.lines(g_.y1 + o, n, msg, status);
}

void SingleCropEngine::buildLine(uint8_t* dst, const uint8_t* src, bool image) const {
    // The pad colour goes down first and the image over it, which leaves both side margins in pad
    // colour. A margin of 10 pixels at 3 bytes puts the image at byte 30. Without a canvas, a line
    // with no image leaves dst untouched.
    if (canvas_) std::memcpy(dst, canvasLine_.data(), canvasLine_.size());
    if (image) convertLine(src + g_.x1 * b_, in_, dst + g_.margin * d_, out_, g_.imageWidth());
}

long SingleCropEngine::outputJpeg(long* status) {
    // checkArguments limits only the requested canvas, so a large raw page without one is caught
    // here.
    if (g_.outWidth > kMaxJpegWidth || g_.outHeight > kMaxJpegHeight) {
        JLOG(kSrc, 1, "Error!!Output image is too large. Kestova Jpeg unsupported: Out=%ld, Status=%ld\n",
             jpg::kMsgNotSupported, jpg::kStWrongArgument);
        return fail(jpg::kMsgNotSupported, jpg::kStWrongArgument, nullptr, status);
    }
    std::vector<uint8_t> part;
    // The buffer holds one part and is reused for the next; rows handed over in place need none.
    if (!inPlace()) part.resize(static_cast<size_t>(d_ * g_.outWidth * jpgcrop::kStripLines));
    JpegPageWriter writer;
    allocatedResult_ = *a_.pDes == nullptr;
    long msg = writer.begin(PageWriterSetup{a_.pDes, g_.outWidth, g_.outHeight, d_, outSeq_, xRes_, yRes_,
                                            a_.quality, cq_},
                            status);
    for (long o = 0; msg == 0 && o < g_.outHeight; o += jpgcrop::kStripLines) {
        const long n = std::min<long>(jpgcrop::kStripLines, g_.outHeight - o);
        // Counts the lines of this part that still come from the image. With 200 image lines, 300
        // output lines and parts of 128, the part at 128 has 72 image lines, and the part at 256
        // has 44 lines and no image, where the difference is negative and becomes 0.
        const long imageN = std::max<long>(0, std::min(n, g_.imageLines() - o));
        JLOG(kSrc, 9, "Read input strip image, nPosY=%ld, nStripLines=%ld\n", g_.y1 + o, imageN);
        const uint8_t* src = imageN > 0 ? imageLines(o, imageN, &msg, status) : nullptr;
        if (msg != 0) break;
        if (inPlace()) {
            // The offset skips the columns left of the crop and the source stride steps over those
            // to the right. All n lines are taken from the source, so this path relies on a page
            // without canvas having no output lines beyond the image.
            msg = writer.addPart(src + g_.x1 * b_, n, source_.stride(), status);
        } else {
            const long outStride = d_ * g_.outWidth;
            for (long i = 0; i < n; ++i)
                buildLine(part.data() + i * outStride, i < imageN ? src + i * source_.stride() : nullptr, i < imageN);
            msg = writer.addPart(part.data(), n, outStride, status);
        }
    }
    if (msg == 0) msg = writer.finish(&jpegSize_, status);
    // Errors from begin, from reading and from adding parts also end here, with finish skipped.
    if (msg != 0) writer.abandon(false);
    return msg;
}

long SingleCropEngine::outputRaw(long* status) {
    const long outStride = d_ * g_.outWidth;
    uint64_t bytes = 0;
    // A buffer brought by the caller has to hold outHeight lines of d_ * outWidth bytes. One
    // allocated here is marked, so that run can release it after a later error.
    if (!*a_.pDes) {
        if (!jpg::sizeProduct(outStride, g_.outHeight, &bytes) || bytes == 0 ||
            !(*a_.pDes = AllocateMemory(nullptr, bytes, 0))) {
            JLOG(kSrc, 1, "Error!!Memory allocated failed, size=%llu\n", static_cast<unsigned long long>(bytes));
            return fail(jpg::kMsgNoMemory, jpg::kStNoMemory, nullptr, status);
        }
        allocatedResult_ = true;
    }
    JLOG(kSrc, 3, "Send output image...\n");
    uint8_t* dst = static_cast<uint8_t*>(*a_.pDes);
    // The background covers the whole result before any image line is written; in the other order
    // it would wipe the image.
    if (canvas_)
        for (long o = 0; o < g_.outHeight; ++o) std::memcpy(dst + o * outStride, canvasLine_.data(), outStride);
    long msg = 0;
    // Image lines below the end of the result are dropped, which keeps the writes inside the
    // buffer.
    const long lines = std::min(g_.imageLines(), g_.outHeight);
    for (long o = 0; o < lines; o += jpgcrop::kStripLines) {
        const long n = std::min<long>(jpgcrop::kStripLines, lines - o);
        const uint8_t* src = imageLines(o, n, &msg, status);
        if (msg != 0) return msg;
        for (long i = 0; i < n; ++i)
            convertLine(src + i * source_.stride() + g_.x1 * b_, in_, dst + (o + i) * outStride + g_.margin * d_,
                        out_, g_.imageWidth());
    }
    return 0;
}

// The order matters: the checks come before any pointer is read, the canvas size is saved from the
// in/out parameters, and the input is moved before it is opened, since moving can turn raw input
// into JPEG. Geometry comes last because it needs the size found on opening.
long SingleCropEngine::prepare(long* status) {
    long msg = checkArguments(status);
    if (msg != 0) return msg;
    canvasW_ = *a_.plW, canvasH_ = *a_.plH;
    const long canvasBpl = *a_.plBpl;
    if ((msg = moveInputAside(status)) != 0) return msg;
    if (a_.outJpeg && !cq_.valid) return fail(jpg::kMsgBadValue, jpg::kStWrongArgument, "Kestova Jpeg failed", status);
    // All three caller values have to be positive. Otherwise the call goes on without a canvas and
    // only logs a warning.
    canvas_ = a_.doFixed && canvasW_ >= 1 && canvasH_ >= 1 && canvasBpl >= 1;
    if (a_.doFixed && !canvas_)
        JLOG(kSrc, 1, "Warning!!Wrong arugments. Disable FixedSizeCrop mode. plDesWidth[0]=%ld, plDesHeight[0]=%ld, plDesBytesPerLine[0]=%ld\n",
             canvasW_, canvasH_, canvasBpl);
    if ((msg = openInput(status)) != 0) return msg;
    return decideGeometry(status);
}

long SingleCropEngine::run(long* status) {
    // Comes first because prepare reads cq_.valid and opening a JPEG needs cq_.mcuHeight.
    cq_ = cropQuality(a_.quality, a_.outJpeg != 0);
    long msg = prepare(status);
    if (msg == 0) msg = a_.outJpeg ? outputJpeg(status) : outputRaw(status);
    // Releases only a raw buffer allocated by this call; one passed in by the caller stays in
    // pDes.
    if (msg != 0 && allocatedResult_ && !a_.outJpeg && *a_.pDes) {
        FreeMemory(*a_.pDes);
        *a_.pDes = nullptr;
    }
    // A failed call still reports the page size once outWidth is positive, for instance when
    // outputJpeg refuses a page as too large.
    const bool known = msg == 0 || g_.outWidth > 0;
    // The pointers are tested again because a call refused for a null pointer passes through here
    // too. Exactly one of JPEG size and bytes per line is filled on success, and the other becomes
    // 0.
    if (a_.plW) *a_.plW = known ? g_.outWidth : 0;
    if (a_.plH) *a_.plH = known ? g_.outHeight : 0;
    if (a_.pulSize) *a_.pulSize = (msg == 0 && a_.outJpeg) ? jpegSize_ : 0;
    if (a_.plBpl) *a_.plBpl = (msg == 0 && !a_.outJpeg) ? d_ * g_.outWidth : 0;
    return msg;
}
}  // namespace

// Logs the parameters, runs one engine and passes its status on. Logging comes before the argument
// check, so each pointer is tested before it is read for the log.
long JPGKSJpegCrop(long lNumThreads, long lDoCrop, long lDoFixedSizeCrop, long lDoInputJpeg, const void* pSrc,
                   unsigned long ulJpegSizeSrc, long lBitsPerPixel, long lChannelSeq, long lSrcWidth,
                   long lSrcHeight, long lSrcBytesPerLine, long lXResolution, long lYResolution,
                   long lDoOutputJpeg, long lQuality, void** pDes, unsigned long* pulJpegSizeDes,
                   long lDesRGBChannelSeq, const long* plDesImagePadVal, long* plDesWidth, long* plDesHeight,
                   long* plDesBytesPerLine, long* pStatus) {
    JLOG(kSrc, 3, "In: lNumThreads=%ld, lDoCrop=%ld, lDoFixedSizeCrop=%ld, lDoInputJpeg=%ld\n", lNumThreads, lDoCrop,
         lDoFixedSizeCrop, lDoInputJpeg);
    JLOG(kSrc, 3, "In: pSrc=%p, ulJpegSizeSrc=%lu\n", pSrc, ulJpegSizeSrc);
    JLOG(kSrc, 3, "In: lBitsPerPixel=%ld, lChannelSeq=%ld\n", lBitsPerPixel, lChannelSeq);
    JLOG(kSrc, 3, "In: lSrcWidth=%ld, lSrcHeight=%ld, lSrcBytesPerLine=%ld\n", lSrcWidth, lSrcHeight,
         lSrcBytesPerLine);
    JLOG(kSrc, 3, "In: lXResolution=%ld, lYResolution=%ld\n", lXResolution, lYResolution);
    JLOG(kSrc, 3, "In: lDoOutputJpeg=%ld, lQuality=%ld\n", lDoOutputJpeg, lQuality);
    JLOG(kSrc, 3, "In: pDes=%p, pDes[0]=%p, pulJpegSizeDes=%p\n", static_cast<void*>(pDes),
         pDes ? *pDes : nullptr, static_cast<void*>(pulJpegSizeDes));
    JLOG(kSrc, 3, "In: lDesRGBChannelSeq=%ld, plDesImagePadVal=%p\n", lDesRGBChannelSeq,
         static_cast<const void*>(plDesImagePadVal));
    JLOG(kSrc, 3, "In: plDesWidth[0]=%ld, plDesHeight[0]=%ld, plDesBytesPerLine[0]=%ld\n",
         plDesWidth ? *plDesWidth : 0, plDesHeight ? *plDesHeight : 0, plDesBytesPerLine ? *plDesBytesPerLine : 0);
    JLOG(kSrc, 3, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    const Args a{lNumThreads, lDoCrop, lDoFixedSizeCrop, lDoInputJpeg, static_cast<const uint8_t*>(pSrc),
                 ulJpegSizeSrc, lBitsPerPixel, lChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine, lXResolution,
                 lYResolution, lDoOutputJpeg, lQuality, pDes, pulJpegSizeDes, lDesRGBChannelSeq,
                 plDesImagePadVal, plDesWidth, plDesHeight, plDesBytesPerLine};
    // The engine works on a local status, which lets it read back the code of a failed inner call;
    // pStatus gets one write after the run.
    long status = 0;
    SingleCropEngine engine(a);
    const long msg = engine.run(&status);
    JLOG(kSrc, 3, "Out: plDesWidth[0]=%ld\n", plDesWidth ? *plDesWidth : 0);
    JLOG(kSrc, 3, "Out: plDesHeight[0]=%ld\n", plDesHeight ? *plDesHeight : 0);
    JLOG(kSrc, 3, "MSGOut: %ld\n", msg);
    jpg::putStatus(pStatus, status);
    return msg;
}
