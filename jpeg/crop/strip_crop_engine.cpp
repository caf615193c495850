// JPGKSJpegCropStrip: one output strip of a queued page per call, bounded
// by one input piece. The first call fixes the output range in the crop
// record; each call advances the record's two positions.
#include "strip_crop_engine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../ks_jpeg.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "crop_geometry.h"
#include "crop_quality.h"
#include "document_detection.h"
#include "jpeg_page_writer.h"
#include "piece_reader.h"
#include "pixel_layout.h"

namespace {
using jpgcrop::kSrc;
// Longest strip in lines that is written as one JPEG; run cuts longer ones down to it.
constexpr long kMaxJpegStrip = 64000;
constexpr uint64_t kMaxRawStripBytes = 64ull << 20;
constexpr long kLowerStep = 512;
// At or below this height rawBuffer makes its last attempt.
constexpr long kLowestTry = 2048;

// Call parameters as passed in. plStrip receives the number of lines delivered, while plW, plH and
// plBpl carry the canvas in and the page size out.
struct Args {
    long threads, doCrop, doFixed, inJpeg;
    JPGCROP* rec;
    long outJpeg;
    long request;
    long quality;
    void** pDes;
    unsigned long* pulSize;
    long desSeq;
    const long* pad;
    long *plStrip, *plW, *plH, *plBpl;
};

// Logs, sets the status and returns msg, so that a check can fail in one statement; a null line
// skips the log.
long failed(long* status, long msg, long st, const char* line) {
    if (line) JLOG(kSrc, 1, "Error!!%s: Out=%ld, Status=%ld\n", line, msg, st);
    jpg::putStatus(status, st);
    return msg;
}

// Delivers one strip and lives for one call. What has to last between calls, the range and the two
// positions, is kept in the caller's record; reader, layouts and canvas line are built anew each
// time. run picks the piece and the heights, and deliver writes the lines.
class StripCropEngine {
public:
    explicit StripCropEngine(const Args& a) : a_(a), r_(*a.rec), reader_(a.rec, a.inJpeg != 0, 16) {}
    long run(long* status);

private:
    long check(long* status);
    long firstCall(long* status);
    long locate(const JPGIMAGE** piece, long* pieceFirst, long* status);
    long deliver(const JPGIMAGE* piece, long pieceFirst, long skipTo, long imageLines, long stripHeight, long* status);
    long rawBuffer(long* stripHeight, long* imageLines, long* status);
    void buildLine(uint8_t* dst, const uint8_t* src) const;
    bool inPlace() const { return !canvas_ && sameLayout(in_, out_); }

    Args a_;
    // A reference to the caller's record, so changes made here are what the next call starts from.
    JPGCROP& r_;
    PieceReader reader_;
    CropQuality cq_{};
    bool canvas_ = false;
    long b_ = 1, d_ = 1, outSeq_ = 0;
    PixelLayout in_, out_;
    std::vector<uint8_t> canvasLine_;
    unsigned long jpegSize_ = 0;
};

long StripCropEngine::check(long* status) {
    if (a_.threads < 1) return failed(status, jpg::kMsgBadValue, jpg::kStWrongArgument, "Kestova Jpeg failed");
    // Tested before run reads the canvas size through plW and plH.
    if (!r_.pFirst || !a_.pDes || !a_.plStrip || !a_.plW || !a_.plH || (a_.doFixed && !a_.pad))
        return failed(status, jpg::kMsgBadValue, jpg::kStNullPointer, "Kestova Jpeg failed");
    const long bits = r_.nChannels * r_.nDepth;
    // Only raw pages are checked here. A JPEG piece is compared with the record when the reader
    // opens it.
    if (!a_.inJpeg) {
        if (bits != 8 && bits != 24 && bits != 32)
            return failed(status, jpg::kMsgNotSupported, -1008, "Kestova Jpeg unsupported");
        if (r_.nImageWidth < 1 || r_.nImageHeight < 1 || r_.nImageWidthStep < r_.nImageWidth * bits / 8)
            return failed(status, jpg::kMsgBadValue, jpg::kStWrongArgument, "Kestova Jpeg failed");
    }
    if (a_.outJpeg && !a_.pulSize) return failed(status, jpg::kMsgBadValue, jpg::kStNullPointer, "Kestova Jpeg failed");
    if (a_.outJpeg && !cq_.valid) return failed(status, jpg::kMsgBadValue, jpg::kStWrongArgument, "Kestova Jpeg failed");
    // Bytes per line is required for raw output only, so with JPEG output plBpl can be null and
    // later code tests it.
    if (!a_.outJpeg && !a_.plBpl) return failed(status, jpg::kMsgBadValue, jpg::kStNullPointer, "Kestova Jpeg failed");
    return 0;
}

// Range, detection and canvas of the page, stored in the record.
long StripCropEngine::firstCall(long* status) {
    CropGeometry g;
    g.x1 = 0, g.x2 = r_.nImageWidth, g.y1 = 0, g.y2 = r_.nImageHeight;
    if (a_.doCrop) {
        JLOG(kSrc, 3, "Do cropping...\n");
        // Detection reads through the piece borders. Lines it asks for have to be queued already,
        // or pageLines fails and the first call with it.
        StripReader read = [this](long y0, long n, long* stride, long* msg, long* st) {
            *stride = reader_.lineBytes();
            return reader_.pageLines(y0, n, msg, st);
        };
        const long msg = detectDocument(DetectionInput{r_.nImageWidth, r_.nImageHeight, b_, reader_.channelSeq(),
                                                       r_.nResolutionX, r_.nResolutionY},
                                        read, &g, status);
        if (msg != 0) return msg;
    }
    // The canvas size is taken from the parameters on the first call; later strips use the width
    // and height kept in the record.
    if (canvas_) placeOnCanvas(&g, *a_.plW, *a_.plH);
    else placeWithoutCanvas(&g);
    r_.nRangeTop = static_cast<int32_t>(g.y1);
    r_.nRangeLeft = static_cast<int32_t>(g.x1);
    r_.nRangeRight = static_cast<int32_t>(g.x2);
    r_.nRangeBottom = static_cast<int32_t>(g.y2);
    r_.nPadTop = 0;
    r_.nPadLeft = static_cast<int32_t>(g.margin);
    // Column just after the image in the output line: a margin of 10 and an image width of 200
    // give 210.
    r_.nRangeEnd = static_cast<int32_t>(g.margin + g.imageWidth());
    r_.nRangeHeight = static_cast<int32_t>(g.imageLines());
    r_.nDesWidth = static_cast<int32_t>(g.outWidth);
    r_.nDesHeight = static_cast<int32_t>(g.outHeight);
    r_.nDesBytesPerLine = static_cast<int32_t>(d_ * g.outWidth);
    return 0;
}

long StripCropEngine::locate(const JPGIMAGE** piece, long* pieceFirst, long* status) {
    JLOG(kSrc, 3, "[Output Range]Calculate the image range.\n");
    if (r_.nImageStripNum < 1) return failed(status, jpg::kMsgBadValue, jpg::kStWrongArgument, "Kestova Jpeg failed");
    const JPGIMAGE* p = r_.pFirst;
    long first = 0;
    // Skips pieces already used up. With pieces of 100 lines and a position of 200, two are passed
    // and the third starts at 200.
    while (p && first + p->nLines <= r_.nNowPosOfImage) {
        JLOG(kSrc, 9, "[Output Range]Jump to pJpgImage=%p\n", static_cast<const void*>(p));
        first += p->nLines;
        p = p->pNext;
    }
    while (p && first + p->nLines <= r_.nRangeTop) {  // pieces wholly above the range
        first += p->nLines;
        r_.nNowPosOfImage = static_cast<int32_t>(first);
        p = p->pNext;
    }
    // Running out of pieces is accepted only when a canvas is in use and the image position has
    // reached the page end, as the rest is then pad colour. Otherwise the wanted line is not in
    // the queue and the call fails.
    if (!p && !(canvas_ && r_.nNowPosOfImage >= r_.nImageHeight))
        return failed(status, jpg::kMsgBadValue, jpg::kStWrongArgument, "Kestova Jpeg failed");
    JLOG(kSrc, 3, "[Output Range]Final nPosY=%ld\n", first);
    *piece = p;
    *pieceFirst = first;
    return 0;
}

void StripCropEngine::buildLine(uint8_t* dst, const uint8_t* src) const {
    // A null src leaves a plain canvas line, used for output below the image.
    if (canvas_) std::memcpy(dst, canvasLine_.data(), canvasLine_.size());
    if (src)
        convertLine(src + r_.nRangeLeft * b_, in_, dst + r_.nPadLeft * d_, out_, r_.nRangeRight - r_.nRangeLeft);
}

// A raw strip buffer of at most 64 MiB: a taller strip is lowered 512 lines
// at a time rather than refused.
long StripCropEngine::rawBuffer(long* stripHeight, long* imageLines, long* status) {
    JLOG(kSrc, 3, "[Output Image]Initialize output buffer.\n");
    // A buffer from the caller is used at the full strip height, without a look at its size.
    if (*a_.pDes) return 0;
    const long line = d_ * r_.nDesWidth;
    const long original = *stripHeight;
    for (;;) {
        uint64_t bytes = 0;
        // The size covers 16 lines more than the strip has.
        const bool ok = jpg::sizeProduct(line, static_cast<uint64_t>(*stripHeight) + 16, &bytes);
        // At 2048 lines or fewer the 64 MiB bound no longer applies: the size is tried as it is,
        // and a failure is final.
        const bool last = *stripHeight <= kLowestTry;
        if (ok && (bytes <= kMaxRawStripBytes || last) && (*a_.pDes = AllocateMemory(nullptr, bytes, 0))) break;
        if (last) {
            JLOG(kSrc, 1, "Error!!Memory allocated failed, size=%llu\n", static_cast<unsigned long long>(bytes));
            return failed(status, jpg::kMsgNoMemory, jpg::kStNoMemory, nullptr);
        }
        // Rounds down to a multiple of 16: 5000 lines become 4488 and then 4480. Image lines are
        // lowered along with the strip, and those left out come with a later call, because run
        // advances by what was delivered.
        const long lowered = std::max<long>(kLowestTry, (*stripHeight - kLowerStep) / 16 * 16);
        *imageLines = std::min(*imageLines, lowered);
        *stripHeight = lowered;
    }
    if (*stripHeight != original)
        JLOG(kSrc, 1, "Warning!! Change output image size. Because of memory allocated failed!! nDesStripHeight Org=%ld, Final=%ld\n",
             original, *stripHeight);
    return 0;
}

long StripCropEngine::deliver(const JPGIMAGE* piece, long pieceFirst, long skipTo, long imageLines, long stripHeight,
                              long* status) {
    long msg = 0;
    // A strip of pure canvas needs no input, and piece can be null then.
    if (imageLines > 0) {
        JLOG(kSrc, 3, "[Input Image]Initialize Jpeg decoder.\n");
        if ((msg = reader_.open(piece, pieceFirst, status)) != 0) return failed(status, msg, status ? *status : 0, "Jpeg failed");
    }
    const long outStride = d_ * r_.nDesWidth;
    if (a_.outJpeg) {
        JLOG(kSrc, 3, "[Output Image]Initialize Jpeg encoder.\n");
        // The writer is set up with stripHeight, not the page height, so each call yields a JPEG
        // of its own.
        JpegPageWriter writer;
        msg = writer.begin(PageWriterSetup{a_.pDes, r_.nDesWidth, stripHeight, d_, outSeq_, r_.nResolutionX,
                                           r_.nResolutionY, a_.quality, cq_},
                           status);
        std::vector<uint8_t> part;
        if (!inPlace()) part.resize(static_cast<size_t>(outStride * jpgcrop::kStripLines));
        for (long o = 0; msg == 0 && o < stripHeight; o += jpgcrop::kStripLines) {
            const long n = std::min<long>(jpgcrop::kStripLines, stripHeight - o);
            // Image lines within this part, 0 once the part lies wholly below the image. The lines
            // after k are built from the canvas alone.
            const long k = std::max<long>(0, std::min(n, imageLines - o));
            const uint8_t* src = k > 0 ? reader_.lines(skipTo + o, k, &msg, status) : nullptr;
            if (msg != 0) break;
            if (inPlace()) {
                // Rows go out straight from the reader with its line length as stride. As n lines
                // are passed, a strip without canvas may not be taller than its image lines.
                msg = writer.addPart(src + r_.nRangeLeft * b_, n, reader_.lineBytes(), status);
                continue;
            }
            for (long i = 0; i < n; ++i)
                buildLine(part.data() + i * outStride, i < k ? src + i * reader_.lineBytes() : nullptr);
            msg = writer.addPart(part.data(), n, outStride, status);
        }
        if (msg == 0) msg = writer.finish(&jpegSize_, status);
        if (msg != 0) writer.abandon(true);  // a result buffer stays the caller's
        return msg;
    }
    uint8_t* dst = static_cast<uint8_t*>(*a_.pDes);
    if (jpg::logWanted(JPG_LV(9))) std::memset(dst, 0, static_cast<size_t>(outStride * stripHeight));
    // Pad colour first, over the full strip; the loop below then writes the image lines on top.
    for (long o = 0; o < stripHeight; ++o)
        if (canvas_) std::memcpy(dst + o * outStride, canvasLine_.data(), outStride);
    for (long o = 0; o < imageLines; o += jpgcrop::kStripLines) {
        const long n = std::min<long>(jpgcrop::kStripLines, imageLines - o);
        const uint8_t* src = reader_.lines(skipTo + o, n, &msg, status);
        if (!src) return msg;
        JLOG(kSrc, 4, "Save output image with RAW. Send output image...\n");
        for (long i = 0; i < n; ++i)
            convertLine(src + i * reader_.lineBytes() + r_.nRangeLeft * b_, in_,
                        dst + (o + i) * outStride + r_.nPadLeft * d_, out_, r_.nRangeRight - r_.nRangeLeft);
    }
    return 0;
}

long StripCropEngine::run(long* status) {
    // Comes before check, which reads cq_.valid.
    cq_ = cropQuality(a_.quality, a_.outJpeg != 0);
    long msg = check(status);
    if (msg != 0) return msg;
    long request = a_.request;
    // For JPEG, a request outside 1 to kMaxPieceLines means the maximum. For raw output it is
    // clamped, and 0 stays 0, which sets no limit further down.
    if (a_.outJpeg) request = (request >= 1 && request <= jpgcrop::kMaxPieceLines) ? request : jpgcrop::kMaxPieceLines;
    else request = std::max<long>(0, std::min<long>(request, jpgcrop::kMaxPieceLines));
    // The page position marks the first call. It does not move when a call fails, so a failed
    // first call repeats detection and placement.
    const bool first = r_.nNowPosOfPage < 1;
    // Worked out anew on each call, so the three canvas values have to be positive for later
    // strips too. With JPEG output the entry point leaves 0 in plDesBytesPerLine, which then has
    // to be set again.
    canvas_ = a_.doFixed && *a_.plW >= 1 && *a_.plH >= 1 && a_.plBpl && *a_.plBpl >= 1;
    if (a_.doFixed && !canvas_)
        JLOG(kSrc, 1, "Warning!!Wrong arugments. Disable FixedSizeCrop mode. plDesWidth[0]=%ld, plDesHeight[0]=%ld, plDesBytesPerLine[0]=%ld\n",
             *a_.plW, *a_.plH, a_.plBpl ? *a_.plBpl : 0);
    b_ = reader_.bytesPerPixel();
    // Grey pages stay grey whatever output code is asked for.
    outSeq_ = b_ == 1 ? 0 : a_.desSeq;
    d_ = outputBytesFor(outSeq_, b_);
    if (!lookUpLayout(b_, reader_.channelSeq(), &in_) || !lookUpLayout(d_, outSeq_, &out_))
        return failed(status, jpg::kMsgBadValue, jpg::kStWrongArgument, "Jpeg failed");
    if (first) {
        r_.nNowPosOfImage = 0;
        if ((msg = firstCall(status)) != 0) return msg;
    }
    JLOG(kSrc, 3, "Get the output image range, T=%d, L=%d, R=%d, B=%d\n", r_.nRangeTop, r_.nRangeLeft, r_.nRangeRight,
         r_.nRangeBottom);
    if (canvas_) {
        canvasLine_.resize(static_cast<size_t>(d_ * r_.nDesWidth));
        fillCanvasLine(canvasLine_.data(), out_, r_.nDesWidth, a_.pad);
    }
    *a_.plStrip = 0;
    long stripHeight = 0, imageLines = 0, skipTo = 0;
    const JPGIMAGE* piece = nullptr;
    long pieceFirst = 0;
    const bool imageDone = r_.nNowPosOfPage >= r_.nRangeBottom - r_.nRangeTop ||
                           (!canvas_ && r_.nNowPosOfImage >= r_.nRangeBottom);
    if (!imageDone) {
        if ((msg = locate(&piece, &pieceFirst, status)) != 0) return msg;
        if (piece) {
            // Starts at the top of the range or where the last strip ended. With pieces of 1000
            // lines and a range from 120 to 2500, the first three strips take 880, 1000 and 500
            // lines, given no smaller request.
            skipTo = std::max<long>(r_.nRangeTop, r_.nNowPosOfImage);
            imageLines = std::min<long>(pieceFirst + piece->nLines, r_.nRangeBottom) - skipTo;
            if (request > 0) imageLines = std::min(imageLines, request);
        }
    }
    // While image lines remain, a strip is just as tall as its image part. The strip that ends the
    // image takes the rest of the page as well, including canvas below it.
    const bool moreImage = skipTo + imageLines < r_.nRangeBottom && imageLines > 0;
    if (!piece) stripHeight = r_.nDesHeight - r_.nNowPosOfPage;
    else stripHeight = moreImage ? imageLines : r_.nDesHeight - r_.nNowPosOfPage;
    if (imageDone && !canvas_) stripHeight = 0;
    JLOG(kSrc, 3, "Processing range Y, nPosYNow=%d, nDesStripHeight=%ld\n", r_.nNowPosOfImage, stripHeight);
    // Nothing is left to deliver: both positions move to the end, and the call succeeds with a
    // strip height of 0.
    if (stripHeight < 1) {
        r_.nNowPosOfImage = r_.nImageHeight;
        r_.nNowPosOfPage = r_.nDesHeight;
        jpg::putStatus(status, 0);
        return 0;
    }
    // A JPEG strip is cut to 64000 lines. The page position grows only by the lines delivered, so
    // the remainder is left for a later call.
    if (a_.outJpeg && stripHeight > kMaxJpegStrip) {
        const long excess = stripHeight - kMaxJpegStrip;
        JLOG(kSrc, 1, "Warning!! Change output image size. Because the size is over the limit of JPEG!! nDesStripHeight Org=%ld, Final=%ld\n",
             stripHeight, kMaxJpegStrip);
        if (imageLines > kMaxJpegStrip) imageLines -= excess;
        stripHeight = kMaxJpegStrip;
        imageLines = std::min(imageLines, stripHeight);
    }
    // Has to follow the height decisions and precede deliver, since it may lower both heights.
    if (!a_.outJpeg && (msg = rawBuffer(&stripHeight, &imageLines, status)) != 0) return msg;
    if ((msg = deliver(piece, pieceFirst, skipTo, imageLines, stripHeight, status)) != 0) return msg;
    // The positions move only after delivery has succeeded. Without a piece the strip was canvas
    // alone and the image position stays.
    if (piece) r_.nNowPosOfImage = static_cast<int32_t>(skipTo + imageLines);
    r_.nNowPosOfPage += static_cast<int32_t>(stripHeight);
    *a_.plStrip = stripHeight;
    if (a_.pulSize) *a_.pulSize = a_.outJpeg ? jpegSize_ : 0;
    JLOG(kSrc, 4, "Send output image finished...\n");
    // Success with this status tells the caller to ask for another strip; status 0 means that the
    // page is complete.
    long st = jpg::kStMoreStrips;
    if (r_.nNowPosOfPage >= r_.nDesHeight) {
        r_.nNowPosOfImage = r_.nImageHeight;
        r_.nNowPosOfPage = r_.nDesHeight;
        st = 0;
    }
    jpg::putStatus(status, st);
    return 0;
}
}  // namespace

// Guards the record around one engine run. The record and pStatus are required here, because the
// engine binds a reference to the record and the caller needs the status to know whether strips
// remain.
long JPGKSJpegCropStrip(long lNumThreads, long lDoCrop, long lDoFixedSizeCrop, long lDoInputJpeg, JPGCROP* pJPGCrop,
                        long lDoOutputJpeg, int nRequestedStripHeight, long lQuality, void** pDes,
                        unsigned long* pulJpegSizeDes, long lDesRGBChannelSeq, const long* plDesImagePadVal,
                        long* plDesStripHeight, long* plDesWidth, long* plDesHeight, long* plDesBytesPerLine,
                        long* pStatus) {
    JLOG(kSrc, 3, "In: lNumThreads=%ld, lDoCrop=%ld, lDoFixedSizeCrop=%ld, lDoInputJpeg=%ld\n", lNumThreads, lDoCrop,
         lDoFixedSizeCrop, lDoInputJpeg);
    JLOG(kSrc, 3, "In: pJPGCrop=%p, lDoOutputJpeg=%ld, lQuality=%ld\n", static_cast<void*>(pJPGCrop), lDoOutputJpeg,
         lQuality);
    JLOG(kSrc, 3, "In: pDes=%p, pDes[0]=%p, pulJpegSizeDes=%p\n", static_cast<void*>(pDes),
         pDes ? *pDes : nullptr, static_cast<void*>(pulJpegSizeDes));
    JLOG(kSrc, 3, "In: lDesRGBChannelSeq=%ld, plDesImagePadVal=%p, plDesStripHeight=%p\n", lDesRGBChannelSeq,
         static_cast<const void*>(plDesImagePadVal), static_cast<void*>(plDesStripHeight));
    JLOG(kSrc, 3, "In: plDesWidth[0]=%ld, plDesHeight[0]=%ld, plDesBytesPerLine[0]=%ld\n",
         plDesWidth ? *plDesWidth : 0, plDesHeight ? *plDesHeight : 0, plDesBytesPerLine ? *plDesBytesPerLine : 0);
    JLOG(kSrc, 3, "In: pStatus=%p\n", static_cast<void*>(pStatus));
    if (!pJPGCrop || !pStatus) {
        JLOG(kSrc, 1, "Error!!Kestova Jpeg failed: Out=%ld, Status=%ld\n", jpg::kMsgBadValue, jpg::kStNullPointer);
        jpg::putStatus(pStatus, jpg::kStNullPointer);
        JLOG(kSrc, 3, "MSGOut: %ld\n", jpg::kMsgBadValue);
        return jpg::kMsgBadValue;
    }
    const Args a{lNumThreads, lDoCrop, lDoFixedSizeCrop, lDoInputJpeg, pJPGCrop, lDoOutputJpeg, nRequestedStripHeight,
                 lQuality, pDes, pulJpegSizeDes, lDesRGBChannelSeq, plDesImagePadVal, plDesStripHeight,
                 plDesWidth, plDesHeight, plDesBytesPerLine};
    // locate can move this position before a later step fails, so the entry value is kept for the
    // way back.
    const int32_t entryPos = pJPGCrop->nNowPosOfImage;
    long status = 0;
    StripCropEngine engine(a);
    const long msg = engine.run(&status);
    if (msg != 0) pJPGCrop->nNowPosOfImage = entryPos;  // the strip can be asked for again
    // After a failure the page size is passed on only if the record holds a positive one;
    // otherwise the caller's values stay as they were.
    if (plDesWidth && (msg == 0 || pJPGCrop->nDesWidth > 0)) *plDesWidth = pJPGCrop->nDesWidth;
    if (plDesHeight && (msg == 0 || pJPGCrop->nDesHeight > 0)) *plDesHeight = pJPGCrop->nDesHeight;
    // JPEG output has no line length, so 0 is returned.
    if (plDesBytesPerLine) *plDesBytesPerLine = lDoOutputJpeg ? 0 : pJPGCrop->nDesBytesPerLine;
    if (msg != 0 && pulJpegSizeDes) *pulJpegSizeDes = 0;
    if (plDesWidth) JLOG(kSrc, 3, "Out: plDesWidth[0]=%ld\n", *plDesWidth);
    if (plDesHeight) JLOG(kSrc, 3, "Out: plDesHeight[0]=%ld\n", *plDesHeight);
    if (plDesStripHeight) JLOG(kSrc, 3, "Out: plDesStripHeight[0]=%ld\n", *plDesStripHeight);
    JLOG(kSrc, 3, "MSGOut: %ld\n", msg);
    *pStatus = status;
    return msg;
}
