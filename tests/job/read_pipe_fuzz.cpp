// Fuzzes the per-page reader and the read-pipe page reader beneath it on
// packet streams from the input: the packets the last pipeline stage
// writes into the front and rear read pipes (image data, end of file, scan
// and page, release unit, page information, MICR and unknown types, with
// any size, feeder status, status and message), read page after page as
// KSStartScan runs the reader, in page and continuous scanning, simplex and
// every duplex form, of fixed or variable page length. The whole stream is
// written before the reader starts and the pipes are then set not to wait,
// so a read past its end fails at once as one on an aborted pipe does; the
// reader is left no blocking wait of its own (an application block size
// outside continuous scanning, where every header is taken waiting). No
// threads: thousands of inputs a second, against a handful of whole jobs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "job/job_engine_state.h"
#include "job/job_resources.h"
#include "job/job_start.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/ap_read_thread.h"
#include "reader/read_scan.h"
#include "registry/scanner_item.h"

namespace {

const KsPipeLimits kLimits{2, 1ULL << 40};
constexpr size_t kApplicationBuffer = 16384;
constexpr int kPages = 8;

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n != 0 ? (--n, *p++) : 0; }
    uint16_t U16() { return uint16_t(Byte() | Byte() << 8); }
};

long Discard(DWORD, void*, void*, DWORD, long, long, void*)
{
    return 0;
}

// Codes a packet may carry: none, the ends and failures the stages pass on,
// a multi-feed (a message or a status) and a code nobody gives.
const int32_t kCodes[] = {0, 0, 0, 0, -3101, -2013, -2022, -2023, -2033, -2039, -3102, 12345};

void Request(CScanner& scanner, Input& in, uint16_t method, uint16_t ctrlMode, bool lengthUnknown)
{
    static const struct {
        uint32_t mode;
        uint8_t bits, bytesPerPixel;
    } kModes[] = {{2, 8, 1}, {4, 24, 3}, {0x03000004, 24, 3}, {0x03000002, 8, 1}};
    const auto& m = kModes[in.Byte() % 4];
    SCANPARAMETER_UNION a{};
    a.Version = 200;
    a.ScanMode = m.mode;
    a.BitsPerPixel = m.bits;
    a.PixelNum = 1 + in.Byte() % 64;
    a.LineNum = lengthUnknown ? 0xFFFFFFFFu : 1 + in.Byte() % 64;
    a.BytesPerLine = a.PixelNum * m.bytesPerPixel;
    a.XRes = a.YRes = 100;
    a.ScanMethod = method;
    a.CtrlMode = ctrlMode;
    scanner.SetAPScanParameter(&a);
    scanner.DeviceParameters() = a;
}

void WriteBytes(CExtPipe& pipe, uint32_t n, Input& in)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = in.n != 0 ? in.Byte() : uint8_t(0x5A);
    if (n != 0)
        pipe.Write(n, bytes.data());
}

void Write(CExtPipe& pipe, const PipePacketHeader& h, Input& in)
{
    pipe.Write(sizeof(h), reinterpret_cast<const unsigned char*>(&h));
    WriteBytes(pipe, h.dwSize, in);
    if (CountsInPageCount(h.dwPacketType))
        pipe.IncreasePageCount();
}

// One packet record: pipe and type, size, codes, feeder status; the
// payload follows. Page information and MICR packets have their fixed size,
// as the stages write them. Or bare bytes for the rear pipe, as a rear side
// read in step with the front or sized by it comes.
void WritePacket(CExtPipe& front, CExtPipe& rear, Input& in)
{
    static const uint32_t kTypes[] = {0, 0, 0, 1, 2, 3, 4, 6, 7, 5};
    const uint8_t kind = in.Byte();
    const uint16_t size = in.U16() % 2048;
    if ((kind & 0xC0) == 0xC0) {
        WriteBytes(rear, size, in);
        return;
    }
    PipePacketHeader h = MakePacketHeader(kTypes[(kind & 0x3F) % 10]);
    const uint8_t codes = in.Byte();
    h.bADFStatus = in.Byte();
    h.dwSize = h.dwPacketType == 6 ? KS_PAGE_INFO_SIZE : h.dwPacketType == 7 ? KS_MICR_PAYLOAD_SIZE : size;
    h.dwEffectiveSize = h.dwSize;
    h.lStatusLong = (codes & 0x80) != 0 ? kCodes[codes % 12] : 0;
    h.lMessageStatusLong = (codes & 0x40) != 0 ? kCodes[(codes >> 2) % 12] : 0;
    h.byRearSideStatus = (codes & 0x20) != 0 ? 1 : 0;
    h.blJobFinished = h.dwPacketType == 4 ? 1 : 0;
    Write((kind & 0x80) != 0 ? rear : front, h, in);
}

struct Reader {
    CScannerManagerScannerItem* item;
    std::unique_ptr<CScanner> scanner = std::make_unique<CScanner>();
    std::unique_ptr<CExtPipe> front = std::make_unique<CExtPipe>(kLimits, 0, 0);
    std::unique_ptr<CExtPipe> rear = std::make_unique<CExtPipe>(kLimits, 0, 0);
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kApplicationBuffer);

    Reader() : item(static_cast<CScannerManagerScannerItem*>(::operator new(sizeof(CScannerManagerScannerItem))))
    {
        if (!InternalInitializeItem(item))
            std::abort();
        item->pScanner = scanner.get();
        item->Resources.pPipe[KS_PIPE_READ_FRONT] = front.get();
        item->Resources.pPipe[KS_PIPE_READ_REAR] = rear.get();
        item->Resources.pApplicationBuffer = buffer.data();
        JobStateOf(item).qwApplicationBufferSize = buffer.size();
        item->Reader.pImageCallback = Discard;
    }
    ~Reader()
    {
        item->Resources.pApplicationBuffer = nullptr;
        item->Resources.pPipe[KS_PIPE_READ_FRONT] = nullptr;
        item->Resources.pPipe[KS_PIPE_READ_REAR] = nullptr;
        InternalDeleteItem(item);
        ::operator delete(item);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const uint8_t form = in.Byte();
    const uint8_t setup = in.Byte();
    Reader r;
    CScannerManagerScannerItem* item = r.item;
    KsJobSetup& j = item->Job;
    const bool continuous = (form & 1) != 0;
    const bool duplex = (form & 2) != 0;
    j.dwContinuous = continuous;
    j.dwDuplex = duplex;
    j.dwContinuousDuplex = continuous && duplex && (form & 4) == 0;
    j.dwEndOfFileMode = (form & 8) != 0;
    j.dwKH30Mode = (form & 0x18) == 0x10;
    j.dwRearOnlyByDuplex = duplex && (form & 0x20) != 0;
    const bool fixedLength = (form & 0x40) != 0;
    const bool lengthUnknown = (form & 0x80) != 0 && !fixedLength;
    j.dwLengthUnknown = lengthUnknown;
    static const uint16_t kMethods[] = {1, 4, 5, 0};
    const uint16_t method = duplex ? 4 : kMethods[setup & 3];
    Request(*r.scanner, in, method, uint16_t((continuous ? 4 : 0) | (fixedLength ? 2 : 0)), lengthUnknown);
    // As KSStartScan sets it: only raw pages of fixed length are padded to it.
    SCANPARAMETER_UNION a{};
    r.scanner->GetAPScanParameter(&a);
    const uint32_t format = a.ScanMode >> 24;
    item->Reader.byFillWithZeros = fixedLength && (format == 0 || format >= 8) ? 0 : 1;
    static const uint32_t kBlocks[] = {0, 1, 7, 100, 512, 4096, 16384, 65536};
    uint32_t block = kBlocks[(setup >> 2) & 7];
    if (block == 0 && !continuous)
        block = 512;
    item->Resources.dwApplicationBlockSize = block;
    item->byPaperStatus = (setup & 0x20) != 0 ? 0 : 1;
    const int packets = 1 + in.Byte() % 48;
    for (int i = 0; i < packets && in.n != 0; ++i)
        WritePacket(*r.front, *r.rear, in);
    r.front->SetNoWait(true);
    r.rear->SetNoWait(true);
    if (continuous)
        ResetReaderForContinuous(item);
    for (int page = 1; page <= kPages && item->LastStatus.LastError == 0; ++page) {
        // Page scanning in duplex without the lockstep read: the page end
        // makes every second page the rear side of its sheet.
        item->PageEnd.dwRearPage = duplex && !j.dwContinuousDuplex && page % 2 == 0;
        item->dwPageCounter = uint32_t(page);
        StartPage(item);
        APReadThread(item);
        // A release unit the reader met ends the cycle: the page end takes
        // it and ends the job there.
        PipePacketHeader held;
        if (TakeHeldReleaseUnit(item, &held))
            break;
        if (r.front->DataSize() == 0 && r.rear->DataSize() == 0)
            break;
    }
    return 0;
}
