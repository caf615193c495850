// Whole jobs through the driver's job and page calls, the real libusb and
// the emulated ZOD50: page bytes against the emulator's own rendering,
// image information, device conditions, cancel, and the command sequence
// the device saw.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>


#include <algorithm>
#include <memory>
#include <string>

#include "../foundation/drvlog_fixture.h"
#include "interface/driver_state.h"
#include "zod50/inquiry_profile.h"
#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "pages/page_source.h"
#include "pages/pixel_formatter.h"
#include "model/model_family.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "zod50/scan_window.h"
#include "simulator.h"
#include "pages/test_page.h"
#include "transport/io_object.h"
#include "watchdog.h"
#include "zod50_job_fixture.h"

namespace {

constexpr uint16_t kRes = 100;
constexpr uint32_t kSheetWidth = 600;   // 2 inch
constexpr uint32_t kSheetLength = 900;  // 3 inch
constexpr uint32_t kPixels = kSheetWidth * kRes / 300;
constexpr uint32_t kLines = kSheetLength * kRes / 300;

struct Request {
    bool colour = false;
    uint16_t method = 1;  // 1 feeder front, 4 duplex
    uint16_t ctrlMode = 0;
    uint32_t jobPages = 0;
    uint16_t res = kRes;
};

SCANPARAMETER_VER200 MakeRequest(const Request& r)
{
    SCANPARAMETER_VER200 p = RawSheetRequest(kSheetWidth, kSheetLength, r.res, r.colour);
    p.ScanMethod = r.method;
    p.CtrlMode = r.ctrlMode;
    p.JobPages = r.jobPages;
    return p;
}

emu::zod::Zod50Options Options(unsigned sheets)
{
    return SheetOptions(sheets, kSheetWidth, kSheetLength);
}

// The emulator's own rendering of one side, as its pixel formatter turns
// it into raw data for a window of that many pixels.
std::vector<uint8_t> ExpectedSide(const emu::zod::Zod50Options& o, unsigned sheet, int side, bool colour,
                                  uint32_t pixels = kPixels, uint16_t res = kRes)
{
    return RenderedSide(o, sheet, side, colour, res, pixels, kSheetLength * res / 300);
}

// One whole JFIF stream, as large as the page information says.
void ExpectJfifPage(const ClientPage& page)
{
    const std::vector<uint8_t>& b = page.bytes;
    ASSERT_GT(b.size(), 4u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8);
    EXPECT_EQ(b[b.size() - 2], 0xFF);
    EXPECT_EQ(b[b.size() - 1], 0xD9);
    EXPECT_EQ(+page.info.ImageSize, b.size());
}

class JobE2E : public Zod50JobFixture {
protected:
    void Open(const emu::zod::Zod50Options& o, const Request& r)
    {
        options = o;
        OpenWith(o, MakeRequest(r));
    }

    // The same with the device compressing its pages (JPEG).
    void OpenDeviceJpeg(const emu::zod::Zod50Options& o, const Request& r)
    {
        Open(o, r);
        SCANPARAMETER_VER200 p = MakeRequest(r);
        p.ScanMode = 0x03000004;
        ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0);
    }

    // A job whose application cancels in the second block of its first page.
    void CancelInTheMiddleOfAPage(const emu::zod::Zod50Options& o, const Request& r);

    emu::zod::Zod50Options options;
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
    // Only the first job releases first what an earlier host may have left.
    EXPECT_EQ(LeftJobReleases(), 1u);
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

// Duplex mode 7: the device hands out the sides of a sheet chunk by chunk,
// front first; each side goes through its own pipe. Pages of several
// chunks each (300 dpi), so that the sides really interleave.
constexpr uint16_t kKh30Res = 300;
constexpr uint32_t kKh30Pixels = kSheetWidth * kKh30Res / 300;
constexpr uint32_t kKh30Lines = kSheetLength * kKh30Res / 300;

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The image READs of each page cycle (a job reservation starts one).
std::vector<std::vector<emu::TraceEntry>> ImageReadsPerCycle(const emu::ProtocolTrace& trace)
{
    std::vector<std::vector<emu::TraceEntry>> cycles;
    for (const emu::TraceEntry& e : trace.entries()) {
        if (e.block[0] == 0xE6 && e.block[11] == 0)
            cycles.emplace_back();
        else if (e.block[0] == 0xA8 && e.block[3] == 0 && e.block[4] == 0 && !cycles.empty())
            cycles.back().push_back(e);
    }
    return cycles;
}

emu::zod::Zod50Options Kh30Options(unsigned sheets)
{
    emu::zod::Zod50Options o = Options(sheets);
    o.duplexMode = 7;
    return o;
}

Request Kh30Request(bool colour)
{
    Request r;
    r.method = 4;
    r.colour = colour;
    r.res = kKh30Res;
    return r;
}

class Kh30JobE2E : public JobE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(Kh30JobE2E, InterleavedSidesArriveByteForByte)
{
    const bool colour = GetParam();
    Watchdog dog(300, "kh30 duplex");
    const unsigned sheets = 2;
    Open(Kh30Options(sheets), Kh30Request(colour));
    KsJobClient client(handle);
    client.blockSize = 0;
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 2 * sheets + 1);
    for (unsigned i = 0; i < 2 * sheets; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].stopResult, 0);
        const std::vector<uint8_t> want = ExpectedSide(options, i / 2 + 1, int(i % 2), colour, kKh30Pixels, kKh30Res);
        EXPECT_TRUE(pages[i].bytes == want) << pages[i].bytes.size() << " of " << want.size();
        EXPECT_EQ(+pages[i].info.Height, kKh30Lines);
    }
    EXPECT_EQ(pages[2 * sheets].startResult, -2015);
    // One page cycle per sheet; its reads alternate front, rear, ... and
    // each side ends with its own end of page, the front at its byte count.
    const uint64_t sideBytes = uint64_t(kKh30Pixels) * kKh30Lines * (colour ? 3 : 1);
    const auto cycles = ImageReadsPerCycle(*trace);
    ASSERT_EQ(cycles.size(), sheets);
    for (const auto& reads : cycles) {
        ASSERT_GE(reads.size(), 4u);
        ASSERT_EQ(reads.size() % 2, 0u) << "as many front as rear reads";
        uint64_t front = 0, rear = 0;
        for (size_t k = 0; k < reads.size(); ++k) {
            const bool ending = k + 2 >= reads.size();
            EXPECT_EQ(reads[k].ascq == 0x8004, ending) << "read " << k;
            const uint64_t got = ending ? reads[k].senseInfo : Be32(&reads[k].block[7]);
            (k % 2 == 0 ? front : rear) += got;
        }
        EXPECT_EQ(Be32(&reads[reads.size() - 2].block[7]), reads[reads.size() - 2].senseInfo)
            << "the last front read asks for exactly the rest of the side";
        EXPECT_EQ(front, sideBytes);
        EXPECT_EQ(rear, sideBytes);
    }
    EXPECT_EQ(Count(kRelease, 0), sheets);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// Device JPEG sides keep their own lengths in mode 7: each side's stream
// ends with its own end of page, wherever the other one is.
TEST_F(JobE2E, Kh30JpegSidesAreWholeStreams)
{
    Watchdog dog(240, "kh30 jpeg");
    OpenDeviceJpeg(Kh30Options(2), Kh30Request(true));
    KsJobClient client(handle);
    client.blockSize = 8192;
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 5u);
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].stopResult, 0);
        ExpectJfifPage(pages[i]);
        EXPECT_EQ(+pages[i].info.Height, kKh30Lines);
    }
    EXPECT_NE(pages[0].bytes.size(), pages[1].bytes.size()) << "the sides are not padded to one length";
    EXPECT_EQ(Count(kReserve, 0), 2u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(GreyAndColour, Kh30JobE2E, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "colour" : "grey"; });

TEST_F(JobE2E, Kh30CancelInTheMiddleOfAPageEndsTheJob)
{
    Watchdog dog(240, "kh30 cancel mid-page");
    CancelInTheMiddleOfAPage(Kh30Options(3), Kh30Request(false));
}

// A cancel after the front page of a sheet (the rear still in its pipe) or
// after the whole sheet (the next sheet already being read).
class Kh30CancelBetweenPages : public JobE2E, public ::testing::WithParamInterface<unsigned> {};

TEST_P(Kh30CancelBetweenPages, EndsTheJobWithNoThreadLeft)
{
    Watchdog dog(240, "kh30 cancel between pages");
    // The reader reads ahead until the cancel arrives; enough sheets stay in
    // the feeder for the next job however far it got.
    Open(Kh30Options(12), Kh30Request(false));
    KsJobClient client(handle);
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    for (unsigned i = 0; i < GetParam(); ++i) {
        ClientPage page;
        ASSERT_TRUE(client.ScanPage(&page));
        EXPECT_EQ(page.stopResult, 0);
        EXPECT_TRUE(page.bytes == ExpectedSide(options, 1, int(i), false, kKh30Pixels, kKh30Res)) << i;
    }
    KSStopScan(KS_APPLICATION_ID, &handle, 1);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(Count(kRelease, 2), 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    // The next job starts afresh with a whole sheet.
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    ClientPage front;
    ASSERT_TRUE(client.ScanPage(&front));
    EXPECT_EQ(front.stopResult, 0);
    EXPECT_EQ(front.bytes.size(), size_t(kKh30Pixels) * kKh30Lines);
    KSStopScan(KS_APPLICATION_ID, &handle, 1);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

INSTANTIATE_TEST_SUITE_P(Pages, Kh30CancelBetweenPages, ::testing::Values(1u, 2u));

// The log folder of a test, at the level it asks for.
class LogFolder : public DrvLogFixture {
public:
    void Start(int level)
    {
        SetUp();
        Configure(level, false);
    }
    void Stop() { TearDown(); }
    std::vector<uint8_t> File(const std::string& name) const
    {
        const std::string path = SaveDir() + "/" + name;
        if (!Exists(path))
            return {};
        const std::string text = ReadFile(path);
        return std::vector<uint8_t>(text.begin(), text.end());
    }

private:
    void TestBody() override {}
};

// The dumps are named for the device: a serial of its own, one for each
// process, keeps them apart from any other device's in the folder, also
// from those of a process that read this test's log configuration.
class RawDumpJobE2E : public JobE2E {
protected:
    emu::zod::Zod50Options Named(emu::zod::Zod50Options o) const
    {
        o.serial = serial;
        return o;
    }
    std::vector<uint8_t> Dump(const char* format, unsigned page, unsigned piece = 0) const
    {
        char name[96];
        std::snprintf(name, sizeof(name), format, serial.c_str(), page, piece);
        return log.File(name);
    }
    void SetUp() override
    {
        char text[16];
        std::snprintf(text, sizeof(text), "KH30D%07X", static_cast<unsigned>(getpid()) & 0xFFFFFFFu);
        serial = text;
        log.Start(3);
        JobE2E::SetUp();
    }
    void TearDown() override
    {
        JobE2E::TearDown();
        log.Stop();
    }
    std::string serial;
    LogFolder log;
};

// At log level 3 the device reader keeps what each side's reads returned.
TEST_F(RawDumpJobE2E, Kh30SidesAreDumpedPageByPage)
{
    Watchdog dog(240, "kh30 raw dumps");
    Open(Named(Kh30Options(2)), Kh30Request(false));
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 4);
    ASSERT_EQ(pages.size(), 4u);
    for (unsigned sheet = 1; sheet <= 2; ++sheet) {
        SCOPED_TRACE(sheet);
        const std::vector<uint8_t> front = Dump("%s-IORawFront%03u.raw", sheet);
        const std::vector<uint8_t> rear = Dump("%s-IORawRear%03u.raw", sheet);
        EXPECT_TRUE(front == ExpectedSide(options, sheet, 0, false, kKh30Pixels, kKh30Res)) << front.size();
        EXPECT_TRUE(rear == ExpectedSide(options, sheet, 1, false, kKh30Pixels, kKh30Res)) << rear.size();
    }
}

// At log level 3 the page reader also keeps what the application got: the
// callback's bytes of each page, a re-wrapped device JPEG page as the one
// JFIF stream it was handed over as.
TEST_F(RawDumpJobE2E, ApplicationDumpsHoldWhatTheCallbackGot)
{
    Watchdog dog(240, "application dumps");
    Open(Named(Options(2)), Request{});
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 2);
    ASSERT_EQ(pages.size(), 2u);
    for (unsigned page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const std::vector<uint8_t> dump = Dump("%s-APRawFront%03u.raw", page);
        ASSERT_FALSE(pages[page - 1].bytes.empty());
        EXPECT_TRUE(dump == pages[page - 1].bytes) << dump.size() << " dumped, "
                                                    << pages[page - 1].bytes.size() << " delivered";
    }
}

TEST_F(RawDumpJobE2E, ApplicationDumpOfADeviceJpegPageIsItsJfifStream)
{
    Watchdog dog(240, "application jpeg dump");
    Request r;
    r.colour = true;
    OpenDeviceJpeg(Named(Options(1)), r);
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 1);
    ASSERT_EQ(pages.size(), 1u);
    const std::vector<uint8_t> dump = Dump("%s-APRawFront%03u.jpg", 1);
    ASSERT_GE(dump.size(), 4u);
    EXPECT_EQ(dump[0], 0xFF);
    EXPECT_EQ(dump[1], 0xD8);
    EXPECT_TRUE(dump == pages[0].bytes) << dump.size() << " dumped, " << pages[0].bytes.size() << " delivered";
}

// An end of file ends one document of the page: what was read up to it
// moves to a numbered file of its own.
TEST_F(RawDumpJobE2E, EndOfFileMovesThePieceToItsOwnFile)
{
    Watchdog dog(240, "end-of-file raw dump");
    emu::zod::Zod50Options o = Named(Options(1));
    o.pageEnd = emu::zod::PageEndReport::EndOfData;
    Open(o, Request{});
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(Dump("%s-IORawFront%03u_EOF%03u.raw", 1, 1) == ExpectedSide(options, 1, 0, false));
    EXPECT_TRUE(Dump("%s-IORawFront%03u.raw", 1).empty());
}

// Duplex mode 2 ends a page inside a chunk: the page's last packet carries
// the whole chunk, and the chunk's bytes after the page's end point open the
// next page, ahead of anything read for it.
TEST_F(RawDumpJobE2E, BytesAfterThePageEndOpenTheNextPage)
{
    Watchdog dog(240, "q9 carry-over");
    Request r;
    r.colour = true;
    r.method = 4;
    emu::zod::Zod50Options o = Named(Options(2));
    o.duplexMode = 2;
    OpenDeviceJpeg(o, r);  // device JPEG: the page ends where the device says
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 5u);
    const auto cycles = ImageReadsPerCycle(*trace);
    ASSERT_EQ(cycles.size(), 2u);
    const emu::TraceEntry& ending = cycles[0].back();
    ASSERT_EQ(ending.ascq, 0x8004);
    const uint32_t asked = Be32(&ending.block[7]);
    ASSERT_LT(ending.senseInfo, asked) << "the page ends inside the chunk";
    const std::vector<uint8_t> first = Dump("%s-IORawFront%03u.raw", 1);
    const std::vector<uint8_t> second = Dump("%s-IORawFront%03u.raw", 2);
    const size_t carried = asked - ending.senseInfo;
    ASSERT_GE(first.size(), size_t(asked));
    ASSERT_GT(second.size(), carried);
    EXPECT_TRUE(std::equal(first.end() - long(carried), first.end(), second.begin()))
        << "the next page starts with the " << carried << " bytes left in the chunk";
}

// Duplex mode 3 starts the last rear block of a page a whole block after
// the last front block: the bytes skipped in between travel in the read but
// are no page bytes, so the page end counts only the two sides' bytes.
TEST_F(JobE2E, Mode3PageEndCountsNoSkippedBytes)
{
    Watchdog dog(240, "mode 3 page end");
    emu::zod::Zod50Options o = Options(2);
    o.duplexMode = 3;
    OpenDeviceJpeg(o, Request{true, 4});  // colour duplex
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectJfifPage(pages[i]);
    }
    const auto cycles = ImageReadsPerCycle(*trace);
    ASSERT_EQ(cycles.size(), 2u);
    // The last page end's sense: the length of each side's stream.
    CScannerManagerScannerItem* item = FindDeviceRecord(&handle);
    ASSERT_NE(item, nullptr);
    const uint64_t sideBytes = item->pIoObject->GetSenseInformation().dwImageSize;
    const auto& reads = cycles.back();
    ASSERT_FALSE(reads.empty());
    uint64_t counted = 0;
    for (size_t k = 0; k < reads.size(); ++k) {
        const bool ending = k + 1 == reads.size();
        ASSERT_EQ(reads[k].ascq == 0x8004, ending) << "read " << k;
        counted += ending ? reads[k].senseInfo : Be32(&reads[k].block[7]);
    }
    EXPECT_GT(sideBytes, 0u);
    EXPECT_EQ(counted, 2 * sideBytes) << "both sides, nothing skipped";
}

// The de-multiplexed duplex modes stream both sides as block pairs; every
// one of them reads the page in chunks that fill the transfer size, not a
// block pair at a time.
class DemultiplexedJobE2E : public JobE2E, public ::testing::WithParamInterface<int> {};

TEST_P(DemultiplexedJobE2E, SidesArriveInFewLargeReads)
{
    Watchdog dog(240, "de-multiplexed duplex reads");
    emu::zod::Zod50Options o = Options(2);
    o.duplexMode = GetParam();
    Open(o, Request{false, 4});
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 5u);
    for (unsigned i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].stopResult, 0);
        EXPECT_TRUE(pages[i].bytes == ExpectedSide(options, i / 2 + 1, int(i % 2), false)) << pages[i].bytes.size();
    }
    // Both sides of a sheet, 2 x 60000 bytes, in reads of at least 64 KiB
    // but the last.
    const uint64_t cycleBytes = 2ull * kPixels * kLines;
    const uint64_t mostReads = (cycleBytes + 0xFFFF) / 0x10000 + 1;
    const auto cycles = ImageReadsPerCycle(*trace);
    ASSERT_EQ(cycles.size(), 2u);
    for (const auto& reads : cycles) {
        EXPECT_LE(reads.size(), mostReads);
        size_t small = 0;
        for (size_t k = 0; k + 1 < reads.size(); ++k)
            small += Be32(&reads[k].block[7]) < 0x10000u;
        EXPECT_EQ(small, 0u) << "of " << reads.size() << " reads, the first asking for "
                             << (reads.empty() ? 0 : Be32(&reads[0].block[7])) << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DemultiplexedJobE2E, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return "mode" + std::to_string(i.param); });

TEST_F(JobE2E, Kh30JamEndsTheJobCleanly)
{
    Watchdog dog(240, "kh30 jam");
    emu::zod::Zod50Options o = Kh30Options(3);
    o.faults.jamAtSheet = 2;
    Open(o, Kh30Request(false));
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 3);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].stopResult, 0);
    EXPECT_EQ(pages[1].stopResult, 0);
    EXPECT_EQ(pages[2].stopResult, -2013);
    EXPECT_TRUE(Contains(pages[2].statuses, -2013));
    EXPECT_EQ(Count(kRelease, 2), 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

// An odd page limit ends the job on a front page: its rear side is read
// off so that nothing waits on the rear pipe.
TEST_F(JobE2E, Kh30JobPagesEndsOnAFrontPage)
{
    Watchdog dog(240, "kh30 job pages");
    Request r = Kh30Request(false);
    r.jobPages = 3;
    Open(Kh30Options(3), r);
    KsJobClient client(handle);
    std::vector<ClientPage> pages = RunJob(client, 3);
    ASSERT_EQ(pages.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].stopResult, 0) << i;
        EXPECT_TRUE(pages[i].bytes == ExpectedSide(options, i / 2 + 1, int(i % 2), false, kKh30Pixels, kKh30Res))
            << i;
    }
    EXPECT_EQ(Count(kRelease, 2), 1u) << "the job ended after its third page";
    EXPECT_EQ(Count(kReserve, 0), 2u) << "two sheets for three pages";
    EXPECT_EQ(device->sheetsLeft(), 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(JobE2E, DeviceJpegPagesArriveAsOneJfifStreamEach)
{
    Watchdog dog(240, "jpeg job");
    Request r;
    r.colour = true;
    OpenDeviceJpeg(Options(2), r);
    KsJobClient client(handle);
    client.blockSize = 8192;
    std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 3u);
    for (unsigned i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ExpectJfifPage(pages[i]);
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
    std::vector<ClientPage> pages = RunJob(client);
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

// A model that gives the sheet back at once on a cancel (feature 61)
// releases the unit with control link 1 after the application's cancel,
// and with 0 after a device error, which also stops the read.
TEST_F(JobE2E, ReleaseLinkOneOnlyAfterACancel)
{
    struct Row {
        const char* name;
        bool jam;
        bool linkOne;  // the release after the stop gives the sheet back
    };
    const Row rows[] = {{"application cancel", false, true}, {"jam", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Watchdog dog(240, row.name);
        emu::zod::Zod50Options o = Options(3);
        if (row.jam)
            o.faults.jamAtSheet = 1;
        modelFactory = CKB40::Create;
        Request r;
        r.res = 300;  // a page of several reads: the jam stops the read before the page's end
        Open(o, r);
        KsJobClient client(handle);
        client.blockSize = 4096;
        client.cancelAfterBlocks = row.jam ? 0 : 2;
        client.Attach();
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
        ClientPage page;
        client.ScanPage(&page);
        KSStopJob(KS_APPLICATION_ID, &handle);
        // A sheet the device had begun before the cancel was seen may be
        // released too; the jam stops the job in its first cycle.
        if (row.linkOne) {
            EXPECT_GE(Count(kRelease, 1), 1u);
        } else {
            EXPECT_EQ(Count(kRelease, 1), 0u);
            EXPECT_EQ(Count(kRelease, 0), 1u);
        }
        EXPECT_EQ(ThreadCount(), threadsBefore);
        Replug();
    }
    modelFactory = nullptr;
}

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
    CancelInTheMiddleOfAPage(Options(3), Request{});
}

void JobE2E::CancelInTheMiddleOfAPage(const emu::zod::Zod50Options& o, const Request& r)
{
    Open(o, r);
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
    // The cancel ends the page cycle the device reader had begun (-2010),
    // or, when it comes before the reader fed the next sheet, the job ends
    // there and no further sheet is fed.
    const long stop = KSStopScan(KS_APPLICATION_ID, &handle, 1);
    EXPECT_TRUE(stop == -2010 || stop == 0) << stop;
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(Count(kRelease, 2), 1u);
    EXPECT_LE(device->sheetsLeft(), 2u);
    if (stop == 0)
        EXPECT_EQ(device->sheetsLeft(), 2u);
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

// Device JPEG with a stage chain (plans 33 and 37) is tested page by page
// in tests/stages/jpeg_job_usb_e2e_test.cpp.

}  // namespace
