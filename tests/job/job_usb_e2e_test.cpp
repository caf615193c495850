// Whole jobs through the driver's job and page calls, the real libusb and
// the emulated ZOD50: page bytes against the emulator's own rendering,
// image information, device conditions, cancel, and the command sequence
// the device saw.
#include <gtest/gtest.h>

#include <dirent.h>


#include <memory>
#include <string>

#include "interface/driver_state.h"
#include "inquiry_profile.h"
#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "page_source.h"
#include "pixel_formatter.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "scan_window.h"
#include "simulator.h"
#include "test_page.h"
#include "watchdog.h"

namespace {

constexpr uint16_t kRes = 100;
constexpr uint32_t kSheetWidth = 600;   // 2 inch
constexpr uint32_t kSheetLength = 900;  // 3 inch
constexpr uint32_t kPixels = kSheetWidth * kRes / 300;
constexpr uint32_t kLines = kSheetLength * kRes / 300;

int ThreadCount()
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr)
        return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

struct Request {
    bool colour = false;
    uint16_t method = 1;  // 1 feeder front, 4 duplex
    uint16_t ctrlMode = 0;
    uint32_t jobPages = 0;
};

SCANPARAMETER_VER200 MakeRequest(const Request& r)
{
    SCANPARAMETER_VER200 p;
    std::memset(&p, 0, sizeof(p));
    p.Version = 200;
    p.Size = sizeof(p);
    p.BaseRes = 300;
    p.Width = kSheetWidth;
    p.Length = kSheetLength;
    p.XRes = p.YRes = kRes;
    p.PixelNum = kPixels;
    p.LineNum = kLines;
    p.BitsPerPixel = r.colour ? 24 : 8;
    p.BytesPerLine = kPixels * p.BitsPerPixel / 8;
    p.ScanMode = r.colour ? 4 : 2;
    p.ScanMethod = r.method;
    p.CtrlMode = r.ctrlMode;
    p.JobPages = r.jobPages;
    return p;
}

emu::zod::Zod50Options Options(unsigned sheets)
{
    emu::zod::Zod50Options o;
    o.sheets = sheets;
    o.sheetWidth = kSheetWidth;
    o.sheetLength = kSheetLength;
    return o;
}

// The emulator's own rendering of one side, as its pixel formatter turns
// it into raw data for a window of that many pixels.
std::vector<uint8_t> ExpectedSide(const emu::zod::Zod50Options& o, unsigned sheet, int side, bool colour,
                                  uint32_t pixels = kPixels)
{
    emu::zod::TestPage page(o.sheetWidth, o.sheetLength, o.paperColour, o.printedBothSides);
    emu::zod::RenderRequest req;
    req.xRes = req.yRes = kRes;
    req.pixels = pixels;
    req.lines = kLines;
    emu::zod::InquiryProfile::builtinZod50().backgroundColour(side, req.outside);
    std::vector<uint8_t> rgb(size_t(pixels) * kLines * 3);
    page.render(sheet, side, req, rgb.data());
    emu::zod::ScanWindow w;
    w.xRes = w.yRes = kRes;
    w.pixelNum = pixels;
    w.lineNum = kLines;
    w.bytesPerLine = pixels * (colour ? 3 : 1);
    w.imageType = colour ? 0x80 : 0x10;
    emu::zod::PixelFormatter f(w, emu::zod::GammaTables());
    return f.raw(std::move(rgb), pixels, kLines);
}

// Lines of `from` bytes cut to their first `keep` bytes and then padded
// with `pad` zero bytes: what a cut or width stage makes of a page.
std::vector<uint8_t> Reshape(const std::vector<uint8_t>& page, size_t from, size_t keep, size_t pad)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at + from <= page.size(); at += from) {
        out.insert(out.end(), page.begin() + long(at), page.begin() + long(at + keep));
        out.insert(out.end(), pad, 0);
    }
    return out;
}

bool Contains(const std::vector<int64_t>& v, int64_t code)
{
    for (int64_t c : v)
        if (c == code)
            return true;
    return false;
}

class JobE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        sim = std::make_unique<emu::Simulator>();
    }
    void TearDown() override
    {
        EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        if (device != nullptr)
            EXPECT_TRUE(device->violations().empty()) << device->violations().front();
        sim.reset();
    }

    void Open(const emu::zod::Zod50Options& o, const Request& r)
    {
        options = o;
        auto model = emu::makeZod50(o);
        device = &model->device();
        trace = std::make_shared<emu::ProtocolTrace>();
        device->setTrace(trace);
        sim->addUsbDevice(std::move(model));
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
        SCANPARAMETER_VER200 p = MakeRequest(r);
        ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0);
        trace->clear();
        threadsBefore = ThreadCount();
    }

    // Pages until KSStartScan refuses (or `limit` pages).
    std::vector<ClientPage> RunJob(KsJobClient& client, size_t limit = 16)
    {
        client.Attach();
        EXPECT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        std::vector<ClientPage> pages;
        while (pages.size() < limit) {
            pages.emplace_back();
            if (!client.ScanPage(&pages.back()))
                break;
        }
        EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
        return pages;
    }

    // Commands the device saw with this opcode (and link byte, when >= 0).
    size_t Count(uint8_t opcode, int byte11 = -1) const
    {
        size_t n = 0;
        for (const emu::TraceEntry& e : trace->entries())
            if (e.block[0] == opcode && (byte11 < 0 || e.block[11] == byte11))
                ++n;
        return n;
    }

    std::unique_ptr<emu::Simulator> sim;
    emu::zod::ScannerDevice* device = nullptr;
    std::shared_ptr<emu::ProtocolTrace> trace;
    emu::zod::Zod50Options options;
    DWORD handle = 0;
    int threadsBefore = 0;
};

constexpr uint8_t kReserve = 0xE6, kRelease = 0xE7, kMediaCheck = 0xE8, kRead = 0xA8, kWindow = 0xE4;

TEST_F(JobE2E, SimplexGreyPagesArriveByteForByte)
{
    Watchdog dog(240, "simplex grey job");
    Open(Options(3), Request{});
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 4u);
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].startResult, 0);
        EXPECT_EQ(pages[i].stopResult, 0);
        EXPECT_TRUE(pages[i].bytes == ExpectedSide(options, i + 1, 0, false)) << pages[i].bytes.size();
        EXPECT_TRUE(Contains(pages[i].statuses, -2022));
        EXPECT_EQ(+pages[i].info.Version, 200);
        EXPECT_EQ(+pages[i].info.Width, kPixels);
        EXPECT_EQ(+pages[i].info.Height, kLines);
        EXPECT_EQ(+pages[i].info.BytesPerLine, kPixels);
        EXPECT_EQ(+pages[i].info.ImageSize, kPixels * kLines);
        EXPECT_EQ(+pages[i].info.ScanMode, 2u);
    }
    // The feeder is empty: the next job start finds no paper.
    EXPECT_EQ(pages[3].startResult, -2015);
    // One job of three page cycles, then a job start that stops at the media check.
    EXPECT_EQ(Count(kReserve, 2), 2u);
    EXPECT_EQ(Count(kReserve, 0), 3u);
    EXPECT_EQ(Count(kRelease, 0), 3u);
    EXPECT_EQ(Count(kRelease, 2), 2u);
    EXPECT_GE(Count(kWindow), 3u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, BlocksEndingInsideALineStillCountEveryLine)
{
    Watchdog dog(240, "colour job in odd blocks");
    Request r;
    r.colour = true;
    Open(Options(1), r);
    KsJobClient client(handle);
    client.blockSize = 1000;  // no multiple of the line size
    ASSERT_NE((kPixels * 3) % 1000, 0u);
    std::vector<ClientPage> pages = RunJob(client, 1);
    ASSERT_GE(pages.size(), 1u);
    EXPECT_TRUE(pages[0].bytes == ExpectedSide(options, 1, 0, true)) << pages[0].bytes.size();
    EXPECT_EQ(+pages[0].info.Height, kLines);
    EXPECT_EQ(+pages[0].info.ImageSize, kPixels * 3 * kLines);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, DuplexColourFrontAndRearPagesInTurn)
{
    Watchdog dog(240, "duplex colour job");
    Request r;
    r.colour = true;
    r.method = 4;
    Open(Options(2), r);
    KsJobClient client(handle);
    client.blockSize = 0;  // one block per page, the driver's choice
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 5u);
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].stopResult, 0);
        EXPECT_TRUE(pages[i].bytes == ExpectedSide(options, i / 2 + 1, int(i % 2), true)) << pages[i].bytes.size();
        EXPECT_EQ(+pages[i].info.ScanMode, 4u);
    }
    EXPECT_EQ(pages[4].startResult, -2015);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, DuplexSidesOneAfterTheOtherGoThroughTheirOwnPipes)
{
    Watchdog dog(240, "end-of-file duplex");
    Request r;
    r.method = 4;
    emu::zod::Zod50Options o = Options(2);
    o.duplexMode = 6;
    Open(o, r);
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 5u);
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].stopResult, 0);
        EXPECT_TRUE(pages[i].bytes == ExpectedSide(options, i / 2 + 1, int(i % 2), false)) << pages[i].bytes.size();
        EXPECT_EQ(+pages[i].info.Height, kLines);
    }
    EXPECT_EQ(pages[4].startResult, -2015);
    EXPECT_EQ(Count(kReserve, 0), 2u) << "one page cycle per sheet";
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, DuplexSidesAsSeparatePagesGetNoSecondReservation)
{
    Watchdog dog(240, "simplex transfer duplex");
    Request r;
    r.method = 4;
    emu::zod::Zod50Options o = Options(2);
    o.duplexMode = 4;
    Open(o, r);
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 5u);
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].stopResult, 0);
        EXPECT_TRUE(pages[i].bytes == ExpectedSide(options, i / 2 + 1, int(i % 2), false)) << pages[i].bytes.size();
    }
    EXPECT_EQ(pages[4].startResult, -2015);
    EXPECT_EQ(Count(kReserve, 0), 2u) << "the rear side of a sheet is not reserved again";
    EXPECT_EQ(Count(kRelease, 0), 4u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, InterleavedDuplexModeIsRefusedForNow)
{
    Watchdog dog(120, "kh30 refused");
    Request r;
    r.method = 4;
    emu::zod::Zod50Options o = Options(2);
    o.duplexMode = 7;
    Open(o, r);
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].startResult, -2005);
    EXPECT_EQ(Count(kReserve, 0), 0u) << "no page was started";
    EXPECT_EQ(Count(kRelease, 2), 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, DeviceJpegPagesArriveAsOneJfifStreamEach)
{
    Watchdog dog(240, "jpeg job");
    Request r;
    r.colour = true;
    Open(Options(2), r);
    SCANPARAMETER_VER200 p = MakeRequest(r);
    p.ScanMode = 0x03000004;
    ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0);
    KsJobClient client(handle);
    client.blockSize = 8192;
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 3u);
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& b = pages[i].bytes;
        ASSERT_GT(b.size(), 4u);
        EXPECT_EQ(b[0], 0xFF);
        EXPECT_EQ(b[1], 0xD8);
        EXPECT_EQ(b[b.size() - 2], 0xFF);
        EXPECT_EQ(b[b.size() - 1], 0xD9);
        EXPECT_EQ(+pages[i].info.ImageSize, b.size());
        EXPECT_EQ(+pages[i].info.Width, kPixels);
        EXPECT_EQ(+pages[i].info.Height, kLines);
        EXPECT_TRUE(Contains(pages[i].statuses, -2022));
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, JobPagesEndsTheJobWithPaperLeft)
{
    Watchdog dog(240, "job pages");
    Request r;
    r.jobPages = 2;
    Open(Options(3), r);
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 2);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].stopResult, 0);
    EXPECT_EQ(device->sheetsLeft(), 1u);
    EXPECT_EQ(Count(kRelease, 2), 1u);  // the job ended after the second page
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

struct FaultCase {
    const char* name;
    void (*apply)(emu::zod::Zod50Options&);
    size_t failingPage;  // 0-based
    long startResult;    // KSStartScan of that page
    long stopResult;     // KSStopScan of that page
    int64_t listCode;    // in that page's status lists (0: none expected)
};

class JobFaults : public JobE2E, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(JobFaults, DeviceConditionsGiveTheirCodes)
{
    Watchdog dog(240, GetParam().name);
    emu::zod::Zod50Options o = Options(3);
    GetParam().apply(o);
    Open(o, Request{});
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 3);
    const FaultCase& f = GetParam();
    ASSERT_GT(pages.size(), f.failingPage);
    for (size_t i = 0; i < f.failingPage; ++i)
        EXPECT_EQ(pages[i].stopResult, 0) << i;
    const ClientPage& bad = pages[f.failingPage];
    EXPECT_EQ(bad.startResult, f.startResult);
    EXPECT_EQ(bad.stopResult, f.stopResult);
    if (f.listCode != 0)
        EXPECT_TRUE(Contains(bad.statuses, f.listCode)) << f.name;
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JobFaults,
    ::testing::Values(
        FaultCase{"jam", [](emu::zod::Zod50Options& o) { o.faults.jamAtSheet = 2; }, 1, 0, -2013, -2013},
        FaultCase{"cover", [](emu::zod::Zod50Options& o) { o.faults.coverOpen = true; }, 0, -2014, 0, 0},
        FaultCase{"multifeed", [](emu::zod::Zod50Options& o) { o.faults.multifeedAtSheet = 2; }, 1, 0, 0, -3101},
        FaultCase{"end_of_data",
                  [](emu::zod::Zod50Options& o) { o.pageEnd = emu::zod::PageEndReport::EndOfData; }, 0, 0, 0, -2038}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST_F(JobE2E, NoPaperRefusesTheJobStart)
{
    Watchdog dog(120, "no paper");
    Open(Options(0), Request{});
    KsJobClient client(handle);
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    ClientPage page;
    EXPECT_FALSE(client.ScanPage(&page));
    EXPECT_EQ(page.startResult, -2015);
    EXPECT_EQ(Count(kRead, -1), 0u) << "no image read without paper";
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, CancelInTheMiddleOfAPageEndsTheJob)
{
    Watchdog dog(240, "cancel mid-page");
    Open(Options(3), Request{});
    KsJobClient client(handle);
    client.blockSize = 4096;
    client.cancelAfterBlocks = 2;
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    ClientPage page;
    ASSERT_TRUE(client.ScanPage(&page));
    EXPECT_EQ(page.bytes.size(), 2u * 4096);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(Count(kRelease, 2), 1u);
    // The device reader sees the cancel at its next chunk: at most the sheet
    // it had already begun is fed after the cancelled one.
    EXPECT_GE(device->sheetsLeft(), 1u);
    EXPECT_LE(Count(kReserve, 0), 2u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, CancelBetweenPagesEndsTheJob)
{
    Watchdog dog(240, "cancel between pages");
    Open(Options(3), Request{});
    KsJobClient client(handle);
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    ClientPage page;
    ASSERT_TRUE(client.ScanPage(&page));
    EXPECT_EQ(page.stopResult, 0);
    // The cancel ends the page cycle the device reader had begun.
    EXPECT_EQ(KSStopScan(KS_APPLICATION_ID, &handle, 1), -2010);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(Count(kRelease, 2), 1u);
    EXPECT_LE(device->sheetsLeft(), 2u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    // The next job starts afresh.
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    ClientPage next;
    ASSERT_TRUE(client.ScanPage(&next));
    EXPECT_EQ(next.stopResult, 0);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, PageByPageJobWaitsForEachStartScan)
{
    Watchdog dog(240, "page mode");
    Request r;
    r.ctrlMode = 1;
    Open(Options(3), r);
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 4u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(pages[i].bytes == ExpectedSide(options, i + 1, 0, false)) << i;
    EXPECT_EQ(pages[3].startResult, -2015);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, CancelWhileTheReaderWaitsForTheNextPageInPageMode)
{
    Watchdog dog(240, "page mode cancel");
    Request r;
    r.ctrlMode = 1;
    Open(Options(3), r);
    KsJobClient client(handle);
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    ClientPage page;
    ASSERT_TRUE(client.ScanPage(&page));
    EXPECT_EQ(page.stopResult, 0);
    // The device reader now waits for the next KSStartScan; the cancel
    // wakes it and it closes the job with a release-unit packet only.
    KSStopScan(KS_APPLICATION_ID, &handle, 1);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(Count(kReserve, 0), 1u) << "no second sheet was fed";
    EXPECT_EQ(device->sheetsLeft(), 2u);
    EXPECT_EQ(Count(kRelease, 2), 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, PaperQueryDuringAJobAsksNothing)
{
    Watchdog dog(120, "sensor");
    Open(Options(2), Request{});
    long sensor = 0;
    BYTE paper = 0;
    ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &paper, 0), 0);
    EXPECT_EQ(paper, 1);
    EXPECT_EQ(Count(kMediaCheck), 1u);
    sensor = 7;
    EXPECT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &paper, 0), -2005);
    sensor = 0;
    EXPECT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &paper, 5), -2005);
    void* info = nullptr;
    ASSERT_EQ(KSRequestImageInfo(KS_APPLICATION_ID, &handle, &info), 0);
    const auto* i = static_cast<const IMAGEINFORMATION_VER200*>(info);
    EXPECT_EQ(+i->Size, 64);
    EXPECT_EQ(+i->Width, 0u);
    EXPECT_EQ(+i->ScanMode, 0u);
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, info), 0);
}

}  // namespace

// Jobs whose plan puts stage threads between the device reader and the
// per-page reader: the image-processing thread with the model's stage
// chain, the duplex splitter, and the JPEG decode and encode threads.
namespace {

class StageJobE2E : public JobE2E {
protected:
    // The plan and the device's pixels of the job that just ran.
    void ReadJob()
    {
        CScannerManagerScannerItem* item = FindDeviceRecord(&handle);
        ASSERT_NE(item, nullptr);
        plan = item->Job.dwThreadPlan;
        SCANPARAMETER_UNION d;
        item->pScanner->GetNewScanParameter(&d);
        devicePixels = d.PixelNum;
    }
    void Reopen(SCANPARAMETER_VER200 p) { ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0); }

    uint32_t plan = 0;
    uint32_t devicePixels = 0;
};

TEST_F(StageJobE2E, WiderLinesArePaddedOnTheImageProcessingThread)
{
    Watchdog dog(240, "width stage");
    Request r;
    r.colour = true;
    Open(Options(2), r);
    SCANPARAMETER_VER200 p = MakeRequest(r);
    p.BytesPerLine = kPixels * 3 + 6;
    Reopen(p);
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client);
    ReadJob();
    EXPECT_EQ(plan, 1u);
    ASSERT_EQ(pages.size(), 3u);
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].startResult, 0);
        EXPECT_EQ(pages[i].stopResult, 0);
        const std::vector<uint8_t> want = Reshape(ExpectedSide(options, i + 1, 0, true), kPixels * 3, kPixels * 3, 6);
        EXPECT_TRUE(pages[i].bytes == want) << pages[i].bytes.size() << " of " << want.size();
        EXPECT_EQ(+pages[i].info.BytesPerLine, kPixels * 3 + 6);
    }
    EXPECT_EQ(pages[2].startResult, -2015);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// Duplex jobs: the device sends the sides one after the other (mode 0) or
// interleaves front and rear blocks in one stream (modes 1 and 3), which
// the duplex splitter takes apart; wider lines add a width stage on each
// side.
struct DuplexCase {
    int duplexMode;
    uint32_t pad;  // bytes added to every line
    uint32_t plan;
};

class DuplexStageJobE2E : public StageJobE2E, public ::testing::WithParamInterface<DuplexCase> {};

TEST_P(DuplexStageJobE2E, FrontAndRearPagesArriveByteForByte)
{
    const DuplexCase c = GetParam();
    Watchdog dog(240, "duplex with stage threads");
    Request r;
    r.colour = true;
    r.method = 4;
    emu::zod::Zod50Options o = Options(2);
    o.duplexMode = c.duplexMode;
    o.demultiplexLines = 3;
    Open(o, r);
    SCANPARAMETER_VER200 p = MakeRequest(r);
    p.BytesPerLine = kPixels * 3 + c.pad;
    Reopen(p);
    KsJobClient client(handle);
    client.blockSize = 10000;  // blocks that end inside a line
    std::vector<ClientPage> pages = RunJob(client);
    ReadJob();
    EXPECT_EQ(plan, c.plan);
    ASSERT_EQ(pages.size(), 5u);
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].stopResult, 0);
        const std::vector<uint8_t> want =
            Reshape(ExpectedSide(options, i / 2 + 1, int(i % 2), true), kPixels * 3, kPixels * 3, c.pad);
        EXPECT_TRUE(pages[i].bytes == want) << pages[i].bytes.size() << " of " << want.size();
    }
    EXPECT_EQ(pages[4].startResult, -2015);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(Plans, DuplexStageJobE2E,
                         ::testing::Values(DuplexCase{0, 9, 5}, DuplexCase{1, 0, 6}, DuplexCase{3, 0, 6},
                                           DuplexCase{1, 6, 7}, DuplexCase{3, 6, 7}));

// A cancel in the middle of a page reaches every stage thread: the job
// ends, the unit is released and no thread is left, in a simplex chain job
// and in a de-multiplexed duplex job with chains on both sides.
class CancelStageJobE2E : public StageJobE2E, public ::testing::WithParamInterface<DuplexCase> {};

TEST_P(CancelStageJobE2E, CancelInTheMiddleOfAPageEndsTheJob)
{
    const DuplexCase c = GetParam();
    Watchdog dog(240, "cancel with stage threads");
    Request r;
    r.colour = true;
    r.method = c.duplexMode >= 0 ? 4 : 1;
    emu::zod::Zod50Options o = Options(3);
    if (c.duplexMode >= 0)
        o.duplexMode = c.duplexMode;
    Open(o, r);
    SCANPARAMETER_VER200 p = MakeRequest(r);
    p.BytesPerLine = kPixels * 3 + c.pad;
    Reopen(p);
    KsJobClient client(handle);
    client.blockSize = 4096;
    client.cancelAfterBlocks = 2;
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    ClientPage page;
    ASSERT_TRUE(client.ScanPage(&page));
    EXPECT_EQ(page.bytes.size(), 2u * 4096);
    ReadJob();
    EXPECT_EQ(plan, c.plan);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(Count(kRelease, 2), 1u);
    EXPECT_GE(device->sheetsLeft(), 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(Plans, CancelStageJobE2E, ::testing::Values(DuplexCase{-1, 6, 1}, DuplexCase{1, 6, 7}));

// Device JPEG with a stage chain: the pages go through the JPEG decode,
// image-processing and JPEG encode threads. The encoder takes no lines
// wider than their pixels, so the page reports the stage failure (and the
// job still ends with every thread joined) instead of passing as good.
TEST_F(StageJobE2E, DeviceJpegThroughTheChainReportsTheEncoderRefusal)
{
    Watchdog dog(240, "jpeg with chain");
    Request r;
    r.colour = true;
    Open(Options(2), r);
    SCANPARAMETER_VER200 p = MakeRequest(r);
    p.ScanMode = 0x03000004;
    p.BytesPerLine = kPixels * 3 + 6;
    Reopen(p);
    KsJobClient client(handle);
    client.blockSize = 8192;
    std::vector<ClientPage> pages = RunJob(client, 2);
    ReadJob();
    EXPECT_EQ(plan, 33u);
    ASSERT_GE(pages.size(), 1u);
    EXPECT_EQ(pages[0].startResult, 0);
    EXPECT_TRUE(pages[0].bytes.empty());
    EXPECT_TRUE(Contains(pages[0].statuses, -2999));
    EXPECT_FALSE(Contains(pages[0].statuses, -2022)) << "a failed page is not reported as a good page end";
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
