#include "reader/ap_read_thread.h"

#include <algorithm>
#include <cstring>

#include "jfif_writer.h"
#include "job/job_calls.h"
#include "job/job_engine_state.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "reader/ap_raw_dump.h"
#include "reader/read_scan.h"
#include "reader/status_list.h"
#include "registry/scanner_item.h"

namespace {

constexpr int64_t kUnbounded = INT64_MAX / 4;

bool StopRequested(CScannerManagerScannerItem* item)
{
    return __atomic_load_n(&item->Reader.byStopRequest, __ATOMIC_ACQUIRE) != 0;
}

uint32_t Format(uint32_t scanMode)
{
    return scanMode >> 24;
}

bool IsJpegOrJbig(uint32_t format)
{
    return format >= 3 && format <= 7;
}

// YCC (1, 2), device JPEG and JBIG (3 to 7): pages whose size the device's
// image information gives, not the byte count.
bool IsCodedFormat(uint32_t format)
{
    return format >= 1 && format <= 7;
}

// An infrared/ultraviolet job delivers each channel as a page of its own,
// in turn by page number: which one this page is, and how it is laid out.
struct ChannelRow {
    uint32_t format;
    uint32_t pagesPerSheet;
    uint32_t modeOfPage[3];  // by (page - 1) % pagesPerSheet; 0: the visible image
};
constexpr ChannelRow kChannelRows[] = {
    {8, 2, {0, 6, 0}},   // infrared
    {9, 2, {0, 7, 0}},   // ultraviolet
    {10, 3, {0, 6, 7}},  // infrared and ultraviolet
};

// The application's request as this page is delivered: the visible page
// without the channel format, an infrared or ultraviolet page as 8-bit
// lines of one byte a pixel.
void ApplyChannelOfPage(SCANPARAMETER_UNION& a, uint32_t page)
{
    for (const ChannelRow& row : kChannelRows) {
        if (Format(a.ScanMode) != row.format)
            continue;
        const uint32_t mode = row.modeOfPage[(page == 0 ? 0 : page - 1) % row.pagesPerSheet];
        if (mode == 0) {
            a.ScanMode &= 0xFFFFFFu;
            return;
        }
        a.ScanMode = mode;
        a.BitsPerPixel = 8;
        a.BytesPerLine = a.PixelNum;
        return;
    }
}

uint32_t ModeBits(const SCANPARAMETER_UNION& a)
{
    switch (a.ScanMode & 0xFFFFFF) {
    case 1: return 0x2;
    case 2: return a.BitsPerPixel == 16 ? 0x20 : a.BitsPerPixel == 8 ? 0x10 : a.BitsPerPixel == 4 ? 0x8 : 0;
    case 4:
        return a.BitsPerPixel == 48 ? 0x200 : a.BitsPerPixel == 32 ? 0x100 : a.BitsPerPixel == 24 ? 0x80
                                                                            : a.BitsPerPixel == 8   ? 0x40 : 0;
    case 5: return 0x4;
    case 0:
    case 3: return 0x1;
    default: return 0;
    }
}

struct PageReader {
    CScannerManagerScannerItem* item;
    SCANPARAMETER_UNION a;
    SCANPARAMETER_UNION d;
    bool rewrap;
    bool fixedFill;  // fill flag 0
    bool deformed;
    int64_t remaining;  // P
    uint32_t block;     // B
    uint64_t totalLines = 0, totalBytes = 0;
    long status = 0, message = 0, rememberedMessage = 0;
    int eop = 0, eof = 0, eos = 0;
    long callbackResult = 0;
    bool jfifFailed = false;
    bool heldEop = false;
    // Continuous scan: the device's page has ended. The read pipes already
    // hold the next page, so whatever this page still lacks is made of
    // zeros here instead of being read.
    bool continuous = false;
    bool deviceEnded = false;
    // This thread reads on a page that an earlier piece left open with an
    // end of file.
    bool carried = false;
    // A coded page that ended with fewer bytes than the device gave as its
    // size: it is reported as the failure it is, never as a page.
    bool shortPage = false;
    JFIF jfif;
};

long Callback(PageReader& r, void* data, uint32_t size, long lines, long pixels)
{
    CScannerManagerScannerItem* item = r.item;
    const long ret = item->Reader.pImageCallback(item->Reader.dwCallbackAppID, item->Reader.pCallbackHandle, data,
                                                 size, lines, pixels, &item->Reader.StatusList);
    DbgPrintf(1, " *** AP return --> lAPRet=%ld", ret);
    return ret;
}

void StoreFinalInformation(PageReader& r)
{
    KsLastPageInformation& page = r.item->Reader.LastPage;
    page.dwWidth = r.a.PixelNum;
    page.dwHeight = uint32_t(r.totalLines);
    page.dwImageSize = uint32_t(std::min<uint64_t>(r.totalBytes, 0xFFFFFFFFu));
    page.dwBytesPerLine = r.a.BytesPerLine;
    const uint32_t m = r.a.ScanMode;
    if (m == 2)
        page.dwDeviceModeBit = 0x10;
    else if (m == 4)
        page.dwDeviceModeBit = 0x80;
    else if (m == 6)
        page.dwDeviceModeBit = 0x400;
    else if (m == 7)
        page.dwDeviceModeBit = 0x800;
}

void CountBlock(PageReader& r, uint32_t n, long* lines)
{
    const uint32_t bpl = r.a.BytesPerLine;
    *lines = bpl != 0 ? long(n / bpl) : 0;
    r.remaining -= n;
    r.totalBytes += n;
    // Blocks may end inside a line: the page's height counts the whole lines
    // of everything delivered, not the sum of each block's whole lines.
    r.totalLines = bpl != 0 ? r.totalBytes / bpl : 0;
}

uint32_t EndOfFilePiece(PageReader& r, uint32_t n, long* lines, long* pixels, bool coded);

// A carried-over piece that ends before any byte of it came.
bool EmptyCarriedPiece(const PageReader& r, uint32_t n)
{
    return r.carried && n == 0 && r.totalBytes == 0;
}

// Raw page of fixed length: padded to its full size; the end-of-page flag
// comes with the block that completes it. An end of file inside the page
// ends a piece as it does on a page of variable length: the rest of the
// page comes with the next KSStartScan, not as padding. With the sides read
// one after the other an end of file ends the side instead: the side is
// padded to its full size as at an end of page, as every other duplex form
// gives it.
uint32_t FixedLengthBlock(PageReader& r, READSCAN_PARAM& p, long* lines)
{
    const bool sideEnd = p.blEOF && r.item->Job.dwEndOfFileMode;
    // A reader answering with zeros for an empty feeder brings no bytes and
    // no end: the page ends here and is padded, instead of being read for
    // ever, as a page of variable length does.
    if (p.dwEffectiveSize == 0 && !p.blEOP && !p.blEOF && !p.blEOS &&
        r.item->Resources.dwApplicationBlockSize == 0 && (JobStateOf(r.item).Read.byLastADFStatus & 1) == 0)
        p.blEOP = 1;
    if (p.blEOF && !p.blEOP && !sideEnd) {
        long pixels = long(r.a.PixelNum);
        r.eop = 0;
        r.eof = 1;
        r.eos = p.blEOS;
        return EndOfFilePiece(r, p.dwEffectiveSize, lines, &pixels, false);
    }
    uint32_t n = p.dwEffectiveSize;
    if (r.item->Resources.dwApplicationBlockSize != 0 && !p.blEOF)
        n = r.block;
    // An end of scan ends the page as an end of page does: a continuous
    // reader has nothing more for it and answers every later block with no
    // bytes, so a page left open there would be read for ever.
    int eop = p.blEOP || p.blEOS || sideEnd;
    if (eop && int64_t(n) < r.remaining && r.item->Resources.dwApplicationBlockSize == 0) {
        READSCAN_PARAM more = p;
        const int64_t room = int64_t(r.block) - int64_t(n);
        const uint32_t missing = uint32_t(std::max<int64_t>(0, std::min<int64_t>(r.remaining - n, room)));
        more.pBuffer = p.pBuffer + n;
        more.dwBufferSize = missing;
        if (r.continuous)
            std::memset(more.pBuffer, 0, missing);
        else
            ReadScanInternal(r.item, &more);
        DbgPrintf(1, "vvvvvvvvvvvvvvvvvvv Padding raw data...size = %d", static_cast<int>(missing));
        n += missing;
    } else if (eop && int64_t(n) < r.remaining) {
        eop = 0;  // held back: the following blocks come padded
    }
    n = uint32_t(std::min<int64_t>(n, r.remaining));
    CountBlock(r, n, lines);
    r.eop = 0;
    if (r.remaining == 0) {
        StoreFinalInformation(r);
        r.eop = 1;
        r.item->Reader.CarryOver = KsEndOfFileCarryOver{};
    }
    r.eof = p.blEOF;
    r.eos = p.blEOS;
    (void)eop;
    return n;
}

// The page's final size for a coded format: the device's height, but never
// more lines than were asked for; with the fixed page length of CtrlMode
// bit 1 exactly the lines asked for, turned when the device rotated the
// page by a quarter without resizing it.
void FinalCodedInformation(PageReader& r)
{
    KsLastPageInformation& page = r.item->Reader.LastPage;
    const KsEndOfFileCarryOver& carry = r.item->Reader.CarryOver;
    const uint32_t asked = r.a.LineNum;
    const uint32_t left = carry.dwActive && carry.dwLinesDelivered < asked ? asked - carry.dwLinesDelivered
                          : carry.dwActive                                 ? 0
                                                                           : asked;
    if ((r.a.CtrlMode & 2) == 0) {
        page.dwHeight = std::min(page.dwHeight, left);
        return;
    }
    if (r.deformed) {
        HWIMAGEPROCPARAMETER_UNION hw{};
        r.item->pScanner->GetAPHWImageProcParm(&hw, r.item->PageEnd.dwRearPage ? 1 : 0);
        if ((hw.Rotate == 1 || hw.Rotate == 3) && hw.ImageWidthResize == 0 && hw.ImageHeightResize == 0) {
            page.dwWidth = asked;
            page.dwHeight = r.a.PixelNum;
            return;
        }
        page.dwHeight = asked;
        return;
    }
    page.dwHeight = left;
}

// Lines of a piece that ended with an end of file: the device's height for
// coded pages, else what the piece delivered.
uint32_t PieceLines(const PageReader& r, uint32_t n)
{
    const KsLastPageInformation& page = r.item->Reader.LastPage;
    if (IsCodedFormat(Format(r.a.ScanMode)))
        return page.dwHeight;
    if (r.deformed)
        return page.dwWidth != 0 ? uint32_t(n / page.dwWidth) : 0;
    return uint32_t(std::min<uint64_t>(r.totalLines, 0xFFFFFFFFu));
}

// An end of file ends one document inside the device's page: the piece is
// delivered with the end-of-file flag and the carry-over record lets the
// next KSStartScan go on where it ended. A piece that completes the page
// (or goes beyond it), or a coded piece that reaches its end, ends the page
// instead: nothing is left to carry, and an empty piece after it would
// only be a page end without data.
bool EndOfFileEndsPage(const PageReader& r, uint32_t n, bool coded, uint32_t pieceLines)
{
    const KsEndOfFileCarryOver& carry = r.item->Reader.CarryOver;
    // With the sides read one after the other each end of file ends a side:
    // the next page is the other side, not more of this one.
    if (r.item->Job.dwEndOfFileMode)
        return true;
    // A piece that brings nothing after an earlier piece: the device has no
    // further document in its page.
    if (EmptyCarriedPiece(r, n))
        return true;
    if (r.a.LineNum == 0xFFFFFFFFu)
        return false;
    if (uint64_t(carry.dwLinesDelivered) + pieceLines >= r.a.LineNum)
        return true;
    return carry.dwActive && coded && int64_t(n) >= r.remaining;
}

void CarryPiece(PageReader& r, uint32_t pieceLines)
{
    KsEndOfFileCarryOver& carry = r.item->Reader.CarryOver;
    carry.dwActive = 1;
    carry.dwLinesDelivered += pieceLines;
    carry.dwLastPieceLines = pieceLines;
    r.remaining = 0;
}

// The device's image size of a JPEG or JBIG page against the bytes that
// came for it, in every piece of the page.
void CheckCodedPageSize(PageReader& r, uint32_t n)
{
    KsReadPipeState& st = JobStateOf(r.item).Read;
    const uint64_t got = st.qwPageDeviceBytes + r.totalBytes + n;
    const uint32_t size = r.item->Reader.LastPage.dwImageSize;
    st.qwPageDeviceBytes = 0;
    if (!r.rewrap || size == 0 || got >= size)
        return;
    DbgPrintf(1, " *** Page data short : %llu of %u bytes", static_cast<unsigned long long>(got),
              static_cast<unsigned>(size));
    r.shortPage = true;
    r.status = KS_NEG(VAZU_SYSTEM_ERROR);
    r.item->LastStatus.LastError = r.status;
    r.eop = r.eof = r.eos = 0;
}

// The page's end: its final information, and no carry-over any more.
uint32_t EndOfVariablePage(PageReader& r, uint32_t n, long* lines, long* pixels, bool coded, bool counted)
{
    KsLastPageInformation& page = r.item->Reader.LastPage;
    if (coded)
        CheckCodedPageSize(r, n);
    if (coded && EmptyCarriedPiece(r, n)) {
        // Nothing of the page is left: its end comes without an image.
        page.dwHeight = 0;
        page.dwImageSize = 0;
        *lines = 0;
        *pixels = long(page.dwWidth);
    } else if (coded) {
        if (IsCodedFormat(Format(r.a.ScanMode)))
            FinalCodedInformation(r);
        *lines = long(page.dwHeight);
        *pixels = long(page.dwWidth);
        r.totalBytes += n;
    } else {
        if (!counted) {
            n = uint32_t(std::min<int64_t>(n, r.remaining));
            CountBlock(r, n, lines);
        }
        if (!r.deformed)
            StoreFinalInformation(r);
    }
    r.item->Reader.CarryOver = KsEndOfFileCarryOver{};
    r.remaining = 0;
    return n;
}

// A piece ended by an end of file (with no end of page beside it).
uint32_t EndOfFilePiece(PageReader& r, uint32_t n, long* lines, long* pixels, bool coded)
{
    if (!coded) {
        n = uint32_t(std::min<int64_t>(n, r.remaining));
        CountBlock(r, n, lines);
    }
    const uint32_t piece = PieceLines(r, n);
    if (EndOfFileEndsPage(r, n, coded, piece)) {
        r.eop = 1;
        return EndOfVariablePage(r, n, lines, pixels, coded, true);
    }
    if (coded) {
        *lines = long(piece);
        *pixels = long(r.item->Reader.LastPage.dwWidth);
        r.totalBytes += n;
        JobStateOf(r.item).Read.qwPageDeviceBytes += r.totalBytes;
    } else if (!r.deformed) {
        StoreFinalInformation(r);
    }
    CarryPiece(r, piece);
    return n;
}

// Page of unknown or variable length: the page ends with the device's end.
uint32_t VariableLengthBlock(PageReader& r, READSCAN_PARAM& p, long* lines, long* pixels)
{
    uint32_t n = p.dwEffectiveSize;
    const bool coded = IsCodedFormat(Format(r.a.ScanMode)) || r.deformed;
    // An end of scan ends the page as an end of page does: the device has
    // nothing more for it, and callers that wait for the page's end see it.
    r.eop = p.blEOP || p.blEOS;
    r.eof = p.blEOF;
    r.eos = p.blEOS;
    // A reader answering with zeros for an empty feeder has no end to
    // wait for: the page ends here instead of being read forever.
    if (n == 0 && !r.eop && !r.eof && !r.eos && (JobStateOf(r.item).Read.byLastADFStatus & 1) == 0)
        r.eop = 1;
    if (r.eof && !r.eop)
        return EndOfFilePiece(r, n, lines, pixels, coded);
    if (r.eop || r.eof)
        return EndOfVariablePage(r, n, lines, pixels, coded, false);
    if (coded) {
        *lines = -1;
        *pixels = -1;
        r.remaining -= n;
        r.totalBytes += n;
        return n;
    }
    n = uint32_t(std::min<int64_t>(n, r.remaining));
    CountBlock(r, n, lines);
    return n;
}

void DeliverRaw(PageReader& r, uint32_t n, long lines, long pixels)
{
    DbgPrintf(1, " *** CallBack --> dwReceivedSize=%d, lReceivedLines=%ld, lReceivedPixels=%ld", static_cast<int>(n),
              lines, pixels);
    DbgPrintf(1, " *** CallBack --> lStatus=%d, lMessage=%ld, blEOP=%d, blEOF=%d, blEOS=%d",
              static_cast<int>(r.status), r.message, r.eop, r.eof, r.eos);
    AppendApplicationDump(r.item, r.item->Resources.pApplicationBuffer, n);
    r.callbackResult = Callback(r, r.item->Resources.pApplicationBuffer, n, lines, pixels);
}

void FinishJfif(PageReader& r, uint32_t n)
{
    JFIF& j = r.jfif;
    j.nBitPerPixel = r.a.BitsPerPixel;
    KsLastPageInformation& page = r.item->Reader.LastPage;
    j.nWidth = int(std::min<uint32_t>(page.dwWidth, 65535));
    j.nHeight = int(std::min<uint32_t>(page.dwHeight, 65535));
    j.nResolutionX = r.a.XRes;
    j.nResolutionY = r.a.YRes;
    j.nSampling = r.a.ScanMode == 0x03000004 ? 3 : r.a.ScanMode == 0x04000004 ? 1 : 0;
    j.pLumaTable = r.item->byLuminanceQuant;
    j.pChromaTable = r.item->byChrominanceQuant;
    const int ret = KSJFIFWrite(&j, n != 0 ? r.item->Resources.pApplicationBuffer : nullptr, int(n), 1);
    if (ret != JTJMSG_Ok) {
        r.jfifFailed = true;
        r.status = AnalyzeKSJFIFWriterErr(ret);
        if (r.status == 0)
            r.status = KS_NEG(VAZU_UNKNOW_ERROR);
        AnalyzeStatusToList(r.status, 0, 0, 0, 0, &r.item->Reader.StatusList);
        DbgPrintf(1, " ****** KSJFIFRet has error = %d", ret);
        r.callbackResult = Callback(r, nullptr, 0xFFFFFFFFu, -1, -1);
        return;
    }
    page.dwImageSize = uint32_t(j.nJFIFSize);
    AppendApplicationDump(r.item, j.pJFIF, uint32_t(j.nJFIFSize));
    if (r.rememberedMessage != 0)
        AnalyzeStatusToList(r.status, r.rememberedMessage, r.eop, r.eof, r.eos, &r.item->Reader.StatusList);
    const STATUSLIST_VER200 list = r.item->Reader.StatusList;
    const uint32_t total = uint32_t(j.nJFIFSize);
    uint32_t at = 0;
    while (total - at > r.block && r.callbackResult == 0 && !StopRequested(r.item)) {
        AnalyzeStatusToList(0, 0, 0, 0, 0, &r.item->Reader.StatusList);
        DbgPrintf(1, " *** CallBack --> dwReceivedSize=%d, lReceivedLines=-1, lReceivedPixels=-1",
                  static_cast<int>(r.block));
        r.callbackResult = Callback(r, j.pJFIF + at, r.block, -1, -1);
        at += r.block;
    }
    if (r.callbackResult != 0 || StopRequested(r.item))
        return;
    r.item->Reader.StatusList = list;
    r.callbackResult = Callback(r, j.pJFIF + at, total - at, long(page.dwHeight), long(page.dwWidth));
}

void DeliverCoded(PageReader& r, uint32_t n)
{
    if (r.status != 0) {
        DbgPrintf(1, " *** CallBack --> Has error lStatus=%ld", r.status);
        r.callbackResult = Callback(r, nullptr, 0, 0, 0);
        return;
    }
    if ((r.eop || r.eof || r.eos) && EmptyCarriedPiece(r, n)) {
        // The end of a page whose image went with the earlier pieces: there
        // is no stream to write, only the end to report.
        DbgPrintf(1, " *** EOF remain lines = 0, set EOP!");
        r.callbackResult = Callback(r, nullptr, 0, 0, long(r.item->Reader.LastPage.dwWidth));
        return;
    }
    if (r.eop || r.eof || r.eos) {
        FinishJfif(r, n);
        return;
    }
    DbgPrintf(1, " *** Write to KSJFIF size=%d", static_cast<int>(n));
    if (n == 0)
        return;
    const int ret = KSJFIFWrite(&r.jfif, r.item->Resources.pApplicationBuffer, int(n), 0);
    if (ret != JTJMSG_Ok) {
        r.jfifFailed = true;
        r.status = AnalyzeKSJFIFWriterErr(ret);
        AnalyzeStatusToList(r.status, 0, 0, 0, 0, &r.item->Reader.StatusList);
        DbgPrintf(1, " ****** KSJFIFRet has error = %d", ret);
        r.callbackResult = Callback(r, nullptr, 0xFFFFFFFFu, -1, -1);
    }
}

void FetchCodes(PageReader& r, unsigned ret)
{
    r.status = 0;
    r.message = 0;
    if (ret != 0)
        return;
    const KsLastStatus& last = r.item->LastStatus;
    if (last.LastError != 0) {
        r.status = last.LastError;
    } else {
        r.message = last.LastMessage;
        if (IsJpegOrJbig(Format(r.a.ScanMode)))
            r.rememberedMessage = r.message;
    }
}

// The page counter also counts the pages of a continuous scan as they end.
void CountContinuousPage(PageReader& r)
{
    if (!r.continuous || !(r.eop || r.eos))
        return;
    EnterKsCriticalSection(&r.item->csCancel);
    ++r.item->dwPageCounter;
    LeaveKsCriticalSection(&r.item->csCancel);
}

// Only a page of fixed length read in blocks of the application's size
// hands on the whole block, the padding or zeros after the page's bytes
// included; every other block hands on the bytes read, and a page end's
// padding is then read for the page on its own (FixedLengthBlock). The rest
// of such a block, up to a whole page for a page read in one block, would
// be filled only to be overwritten by the next block.
bool DeliversWholeBlock(const PageReader& r)
{
    return r.fixedFill && r.item->Resources.dwApplicationBlockSize != 0;
}

// One block from the read pipes, or zeros once a continuous page has ended.
unsigned ReadBlock(PageReader& r, READSCAN_PARAM& p)
{
    if (!r.deviceEnded) {
        const unsigned ret = ReadScanInternal(r.item, &p, DeliversWholeBlock(r));
        r.deviceEnded = r.continuous && (p.blEOP || p.blEOS);
        return ret;
    }
    std::memset(p.pBuffer, 0, p.dwBufferSize);
    p.dwEffectiveSize = 0;
    return 1;
}

bool Continue(const PageReader& r)
{
    const bool more = r.remaining > 0 || (!r.fixedFill && !(r.eop || r.eof || r.eos));
    return more && r.status == 0 && !r.jfifFailed && r.callbackResult == 0 && !StopRequested(r.item);
}

void ReadPage(PageReader& r)
{
    bool first = true;
    while (first || Continue(r)) {
        first = false;
        READSCAN_PARAM p{};
        p.pBuffer = r.item->Resources.pApplicationBuffer;
        p.dwBufferSize = r.block;
        FetchCodes(r, ReadBlock(r, p));
        long lines = 0, pixels = long(r.a.PixelNum);
        uint32_t n = r.fixedFill ? FixedLengthBlock(r, p, &lines) : VariableLengthBlock(r, p, &lines, &pixels);
        AnalyzeStatusToList(r.status, r.message, r.eop, r.eof, r.eos, &r.item->Reader.StatusList);
        CountContinuousPage(r);
        if (r.rewrap)
            DeliverCoded(r, n);
        else
            DeliverRaw(r, n, lines, pixels);
        if (r.callbackResult == 1)
            r.remaining = 0;
        else if (r.callbackResult == 2)
            DoCancel(r.item);
    }
}

void SetUp(PageReader& r)
{
    CScannerManagerScannerItem* item = r.item;
    item->pScanner->GetAPScanParameter(&r.a);
    item->pScanner->GetNewScanParameter(&r.d);
    ApplyChannelOfPage(r.a, item->dwPageCounter);
    r.rewrap = IsJpegOrJbig(Format(r.a.ScanMode));
    r.fixedFill = item->Reader.byFillWithZeros == 0;
    r.deformed = item->pScanner->HWProcessFlag(1) != 0;
    r.continuous = item->Job.dwContinuous != 0;
    if (!item->pScanner->HWProcessFlag(0) && (r.a.ScanMode & 0xFFFFFF) <= 5)
        item->Reader.LastPage.dwDeviceModeBit |= ModeBits(r.a);
    std::memset(&r.jfif, 0, sizeof(r.jfif));
    if (r.rewrap) {
        r.jfif.nWidth = int(std::min<uint32_t>(r.a.PixelNum, 65535));
        r.jfif.nHeight = int(std::min<uint32_t>(r.a.LineNum, 65535));
    }
    const bool unknown = r.a.LineNum == 0xFFFFFFFFu || r.rewrap;
    const KsEndOfFileCarryOver& carry = item->Reader.CarryOver;
    r.carried = carry.dwActive != 0;
    uint64_t lines = r.a.LineNum;
    if (carry.dwActive && !unknown)
        lines = carry.dwLinesDelivered <= lines ? lines - carry.dwLinesDelivered : 0;
    r.remaining = unknown ? kUnbounded : int64_t(lines * r.a.BytesPerLine);
    const uint64_t allocated = JobStateOf(item).qwApplicationBufferSize;
    uint64_t block = item->Resources.dwApplicationBlockSize;
    if (block == 0)
        block = uint64_t(std::max<int64_t>(r.remaining, 0));
    // The buffer is the limit of every block, whatever the page says.
    block = std::min<uint64_t>(block, allocated);
    r.block = uint32_t(std::min<uint64_t>(block, 0xFFFFFFFFu));
}

// The next piece of a page split by end-of-file reports. True when the
// piece needs no reading: the bookkeeping is wrong, or nothing is left of
// the page but its end.
bool CarriedPieceEnds(PageReader& r)
{
    CScannerManagerScannerItem* item = r.item;
    KsEndOfFileCarryOver& carry = item->Reader.CarryOver;
    if (!carry.dwActive || r.a.LineNum == 0xFFFFFFFFu)
        return false;
    if (carry.dwLinesDelivered > r.d.LineNum) {
        DbgPrintf(1, " *** EOF Wrong remain lines, EOF offset line = %d", static_cast<int>(carry.dwLinesDelivered));
        carry = KsEndOfFileCarryOver{};
        AnalyzeStatusToList(KS_NEG(VAZU_UNKNOW_ERROR), 0, 0, 0, 0, &item->Reader.StatusList);
        Callback(r, nullptr, 0xFFFFFFFFu, -1, -1);
        return true;
    }
    if (carry.dwLinesDelivered < r.a.LineNum)
        return false;
    KsLastPageInformation& page = item->Reader.LastPage;
    if (!IsJpegOrJbig(Format(r.a.ScanMode)) && !r.deformed) {
        page.dwWidth = r.a.PixelNum;
        page.dwBytesPerLine = r.a.BytesPerLine;
    }
    page.dwHeight = 0;
    page.dwImageSize = 0;
    carry = KsEndOfFileCarryOver{};
    DbgPrintf(1, " *** EOF remain lines = 0, set EOP!");
    AnalyzeStatusToList(-VAZU_END_OF_PAGE, 0, 0, 0, 0, &item->Reader.StatusList);
    Callback(r, nullptr, 0, 0, long(page.dwWidth));
    return true;
}

}  // namespace

void* APReadThread(void* deviceRecord)
{
    auto* item = static_cast<CScannerManagerScannerItem*>(deviceRecord);
    DbgNewThread(GetCurrentKsThreadId());
    DbgPrintf(1, " *** AP thread start!");
    if (item->Reader.pImageCallback == nullptr) {
        DbgPrintf(1, " *** CallBackFunc is NULL!");
    } else if (item->Resources.pApplicationBuffer == nullptr) {
        AnalyzeStatusToList(KS_NEG(VAZU_UNKNOW_ERROR), 0, 0, 0, 0, &item->Reader.StatusList);
        item->Reader.pImageCallback(item->Reader.dwCallbackAppID, item->Reader.pCallbackHandle, nullptr, 0xFFFFFFFFu,
                                    -1, -1, &item->Reader.StatusList);
    } else {
        PageReader r{};
        r.item = item;
        SetUp(r);
        if (CarriedPieceEnds(r)) {
            // The piece's end is reported without reading the pipes.
        } else if (r.block == 0) {
            AnalyzeStatusToList(-VAZU_END_OF_PAGE, 0, 0, 0, 0, &item->Reader.StatusList);
            Callback(r, nullptr, 0, 0, long(r.a.PixelNum));
        } else {
            ReadPage(r);
        }
        KSJFIFFree(&r.jfif);
        if (StopRequested(item))
            DbgPrintf(1, " AP call exit!!");
    }
    DbgPrintf(1, " *** AP thread end!");
    DbgDelThread(GetCurrentKsThreadId());
    return nullptr;
}
