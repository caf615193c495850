// Blocks the job sends the device before its pages, through the real libusb
// against the emulated ZOD50, with the bytes built here from the command
// layouts: the scan-length tuning blocks, the JPEG quantisation tables
// sent or read, and the job calls around a page (stop without cancel, the
// image information before any page, the fill of a short page).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../job/watchdog.h"
#include "../job/zod50_job_fixture.h"
#include "pages/jpeg_page_encoder.h"
#include "registry/scanner_manager.h"

namespace {

constexpr uint8_t kSend = 0xAA, kRead = 0xA8;
constexpr uint32_t kWidth = 600, kLength = 900;  // 2 x 3 inches
constexpr uint16_t kRes = 100;

using Bytes = std::vector<uint8_t>;

class DeviceBlocks : public Zod50JobFixture {
protected:
    // Data-phase commands of this opcode and data type, in the order the
    // device saw them.
    std::vector<emu::TraceEntry> Typed(uint8_t opcode, uint16_t type) const
    {
        std::vector<emu::TraceEntry> out;
        for (const emu::TraceEntry& e : trace->entries())
            if (e.block[0] == opcode && ((e.block[3] << 8) | e.block[4]) == type)
                out.push_back(e);
        return out;
    }
    // Index in the trace of the first command of this opcode and type, or -1.
    long FirstAt(uint8_t opcode, uint16_t type) const
    {
        const std::vector<emu::TraceEntry> all = trace->entries();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].block[0] == opcode && ((all[i].block[3] << 8) | all[i].block[4]) == type)
                return long(i);
        return -1;
    }
    // Ends the driver and unplugs the device before a table row of its own.
    void Replug()
    {
        if (device == nullptr)
            return;
        EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        EXPECT_TRUE(device->violations().empty()) << device->violations().front();
        device = nullptr;
        sim.reset();
        sim = std::make_unique<emu::Simulator>();
    }
    std::vector<ClientPage> OnePage(const emu::zod::Zod50Options& o, const SCANPARAMETER_VER200& p)
    {
        OpenWith(o, p);
        KsJobClient client(handle);
        return RunJob(client, 1);
    }
};

// ---------------------------------------------------------------------------
// Scan-length tuning: a 10-byte block of two values a side pair, sent for
// feeder jobs when inquiry byte 91 enables either value.

struct TuneCase {
    uint8_t inquiry91;
    uint16_t bottom, top, left, right;
};

// The block as the command layout gives it: header {0, 0, 1, 10}, the
// flags word, then the two values without their sign bit, big-endian. The
// first value's sign is flag bit 0; flag bit 1 tells that the two signs
// differ. A value whose enable bit is clear goes as 0.
Bytes TuneBlock(uint8_t enable, uint16_t first, uint16_t second)
{
    uint16_t flags = 0;
    if (enable & 1)
        flags |= (first >> 15) & 1;
    if ((enable & 2) && ((first >> 15) != (second >> 15)))
        flags |= 2;
    const uint16_t a = (enable & 1) ? first & 0x7FFF : 0;
    const uint16_t b = (enable & 2) ? second & 0x7FFF : 0;
    return {0, 0, 1, 10, uint8_t(flags >> 8), uint8_t(flags), uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b)};
}

TEST_F(DeviceBlocks, TuneLengthBlocksCarryTheEnabledValues)
{
    const TuneCase cases[] = {
        {0x00, 0x8010, 0x0020, 0x0030, 0x0040},  // nothing enabled: no blocks
        {0x01, 0x8010, 0x0020, 0x8030, 0x0040},  // first values only
        {0x02, 0x8010, 0x0020, 0x8030, 0x0040},  // second values only
        {0x03, 0x8010, 0x8020, 0x0030, 0x0040},  // both; signs differ on one side
        {0x03, 0x0011, 0x0022, 0x8033, 0x8044},  // both; equal signs
        {0xFF, 0x7FFF, 0xFFFF, 0x0000, 0x8000},  // other bits of the byte do not matter
    };
    for (const TuneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "inquiry byte 91 = 0x" << std::hex << int(c.inquiry91));
        Watchdog dog(120, "tune-length blocks");
        Replug();
        emu::zod::Zod50Options o = SheetOptions(1, kWidth, kLength);
        o.inquiryPatches = {{91, {c.inquiry91}}};
        SCANPARAMETER_VER200 p = RawSheetRequest(kWidth, kLength, kRes, false);
        p.TuneScanLengthBottom = c.bottom;
        p.TuneScanLengthTop = c.top;
        p.TuneScanLengthLeft = c.left;
        p.TuneScanLengthRight = c.right;
        const std::vector<ClientPage> pages = OnePage(o, p);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].startResult, 0);
        const size_t sends95 = Typed(kSend, 0x95).size(), sends96 = Typed(kSend, 0x96).size();
        if ((c.inquiry91 & 3) == 0) {
            EXPECT_EQ(sends95, 0u);
            EXPECT_EQ(sends96, 0u);
        } else {
            EXPECT_EQ(sends95, 1u);
            EXPECT_EQ(sends96, 1u);
            EXPECT_LT(FirstAt(kSend, 0x95), FirstAt(kSend, 0x96)) << "bottom and right first";
            EXPECT_EQ(device->storedSend(0x95), TuneBlock(c.inquiry91, c.bottom, c.right));
            EXPECT_EQ(device->storedSend(0x96), TuneBlock(c.inquiry91, c.top, c.left));
        }
    }
}

// A flatbed job sends no tuning, whatever the device enables.
TEST_F(DeviceBlocks, NoTuneLengthBlocksOutsideTheFeeder)
{
    Watchdog dog(120, "flatbed tune-length");
    emu::zod::Zod50Options o = SheetOptions(1, kWidth, kLength);
    o.inquiryPatches = {{91, {0x03}}};
    SCANPARAMETER_VER200 p = RawSheetRequest(kWidth, kLength, kRes, false);
    p.ScanMethod = 0;
    p.TuneScanLengthBottom = 0x8010;
    OnePage(o, p);
    EXPECT_EQ(Typed(kSend, 0x95).size(), 0u);
    EXPECT_EQ(Typed(kSend, 0x96).size(), 0u);
}

// ---------------------------------------------------------------------------
// JPEG quantisation tables: sent (132 bytes) when the request asks for the
// host's tables (Compression 0x84), read from the device otherwise.

// The standard JPEG tables in natural order.
constexpr uint8_t kBaseLuma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t kBaseChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                     24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                     99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// The largest luminance entry each position may have.
constexpr uint8_t kLumaCaps[64] = {48, 50,  54,  60,  68,  76,  84,  96,  50, 54,  60,  68,  76,  84,  96,  104,
                                   54, 60,  68,  76,  84,  104, 104, 104, 60, 68,  76,  84,  104, 112, 112, 112,
                                   68, 76,  84,  104, 120, 120, 120, 120, 76, 84,  104, 120, 120, 120, 128, 128,
                                   84, 104, 104, 112, 120, 128, 128, 128, 96, 104, 104, 112, 120, 128, 128, 128};

// The tables for a grey page of at most 40000 blocks at this size level:
// every entry divided by a factor of the level, at least 4.
Bytes GreyJpegBlock(int level)
{
    const float f = std::min(255.0f, std::max(1.0f, 1215000.0f / 40000.0f * float(level) / 6.0f));
    const int r = f <= 1.0f ? 0 : int(f) - 1;
    Bytes b(132, 0);
    b[2] = 1;
    b[3] = 0x84;
    for (int i = 0; i < 64; ++i) {
        const int l = int(float(kBaseLuma[i] + r) / f);
        b[4 + i] = uint8_t(std::min<int>(std::max(l, 4), kLumaCaps[i]));
        const int c = int(float(kBaseChroma[i] + r) / f);
        b[68 + i] = uint8_t(std::min(std::max(c, 4), 255));
    }
    return b;
}

SCANPARAMETER_VER200 GreyJpegRequest(uint16_t res, uint16_t compression)
{
    return GreyJpegSheetRequest(kWidth, kLength, res, compression);
}

// The size level follows the device resolution: up to 100 dpi level 2, up
// to 300 level 3, up to 500 level 5, above that level 8.
TEST_F(DeviceBlocks, HostTablesAreSizedByResolution)
{
    const struct {
        uint16_t res;
        int level;
    } cases[] = {{100, 2}, {101, 3}, {300, 3}, {301, 5}, {500, 5}, {501, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.res << " dpi");
        Watchdog dog(180, "host quantisation tables");
        Replug();
        const std::vector<ClientPage> pages = OnePage(SheetOptions(1, kWidth, kLength), GreyJpegRequest(c.res, 0x84));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].startResult, 0);
        const std::vector<emu::TraceEntry> sends = Typed(kSend, 0x8B);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].dataLength, 132u);
        EXPECT_EQ(sends[0].status, 0);
        EXPECT_EQ(Typed(kRead, 0x8B).size(), 0u);
        EXPECT_EQ(device->storedSend(0x8B), GreyJpegBlock(c.level));
    }
}

// The luminance table of the first DQT segment of a JFIF page, in natural
// order (the segment holds it in zigzag order).
Bytes PageLumaTable(const Bytes& jfif)
{
    static const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    for (size_t i = 2; i + 4 + 65 <= jfif.size(); ++i)
        if (jfif[i] == 0xFF && jfif[i + 1] == 0xDB && (jfif[i + 4] & 0x0F) == 0) {
            Bytes natural(64);
            for (int k = 0; k < 64; ++k)
                natural[kZigzag[k]] = jfif[i + 5 + k];
            return natural;
        }
    return {};
}

// Without the host's tables the job reads the device's and its pages
// carry them.
TEST_F(DeviceBlocks, DeviceTablesAreReadAndCarried)
{
    Watchdog dog(180, "device quantisation tables");
    const std::vector<ClientPage> pages = OnePage(SheetOptions(1, kWidth, kLength), GreyJpegRequest(kRes, 0));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].startResult, 0);
    const std::vector<emu::TraceEntry> reads = Typed(kRead, 0x8B);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].direction, 'I');
    EXPECT_EQ(reads[0].dataLength, 132u);
    EXPECT_EQ(Typed(kSend, 0x8B).size(), 0u);
    const emu::zod::QuantTables own = emu::zod::QuantTables::deviceDefault();
    EXPECT_EQ(PageLumaTable(pages[0].bytes), Bytes(own.luma.begin(), own.luma.end()));
}

// ---------------------------------------------------------------------------
// Job calls around a page.

// Stopping a page with control 2 does not cancel: the next sheet comes
// whole. Control 1 does cancel: no further page.
TEST_F(DeviceBlocks, StopScanCancelsOnlyWithControlOne)
{
    for (const long control : {2L, 1L}) {
        SCOPED_TRACE(control);
        Watchdog dog(180, "stop controls");
        Replug();
        const emu::zod::Zod50Options o = SheetOptions(2, kWidth, kLength);
        OpenWith(o, RawSheetRequest(kWidth, kLength, kRes, false));
        KsJobClient client(handle);
        client.Attach();
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        client.stopControl = control;
        ClientPage first, second;
        ASSERT_TRUE(client.ScanPage(&first));
        client.stopControl = 0;
        const bool started = client.ScanPage(&second);
        KSStopJob(KS_APPLICATION_ID, client.handle());
        const std::vector<uint8_t> want = RenderedSide(o, 2, 0, false, kRes, kWidth * kRes / 300, kLength * kRes / 300);
        if (control == 2) {
            EXPECT_TRUE(started);
            EXPECT_EQ(first.stopResult, 0);
            EXPECT_TRUE(second.bytes == want) << second.bytes.size();
        } else {
            // The cancel ends the job with the page: a sheet the device
            // reader had begun goes out with it (-2010); one it had not
            // fed yet stays in the feeder, and the next scan starts a new
            // job with it.
            EXPECT_TRUE(first.stopResult == -2010 || first.stopResult == 0) << first.stopResult;
            if (first.stopResult == -2010)
                EXPECT_FALSE(started && second.bytes == want) << "a cancelled job delivers no further sheet";
            else
                EXPECT_TRUE(started && second.bytes == want) << "the sheet not fed stays for the next job";
        }
    }
}

// Before any page the image information is a record of version 200 and
// size 64 with no geometry and scan mode 0, allocated by the driver.
TEST_F(DeviceBlocks, ImageInformationBeforeAnyPage)
{
    OpenWith(SheetOptions(1, kWidth, kLength), RawSheetRequest(kWidth, kLength, kRes, false));
    void* record = nullptr;
    ASSERT_EQ(KSRequestImageInfo(KS_APPLICATION_ID, &handle, &record), 0);
    ASSERT_NE(record, nullptr);
    IMAGEINFORMATION_VER200 info;
    std::memcpy(&info, record, sizeof(info));
    EXPECT_EQ(+info.Version, 200);
    EXPECT_EQ(+info.Size, 64);
    EXPECT_EQ(+info.Width, 0u);
    EXPECT_EQ(+info.Height, 0u);
    EXPECT_EQ(+info.ImageSize, 0u);
    EXPECT_EQ(+info.BytesPerLine, 0u);
    EXPECT_EQ(+info.ScanMode, 0u);
    EXPECT_EQ(+info.JPEGDRI, 0);
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, record), 0);
    EXPECT_TRUE(Typed(kSend, 0x8B).empty() && trace->entries().empty()) << "no device I/O";
}

// A fixed-length page short of its length is filled with the padding
// colour for raw and zeros for device JPEG: the flag KSStartScan sets.
TEST_F(DeviceBlocks, FillFlagFollowsTheTransferFormat)
{
    const struct {
        uint32_t scanMode;
        uint16_t ctrlMode;
        uint8_t zeros;
    } cases[] = {{4, 2, 0}, {0x05000004, 2, 1}, {4, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.scanMode << " ctrl " << c.ctrlMode);
        Watchdog dog(180, "fill flag");
        Replug();
        SCANPARAMETER_VER200 p = RawSheetRequest(kWidth, kLength, kRes, true);
        p.ScanMode = c.scanMode;
        p.CtrlMode = c.ctrlMode;
        OpenWith(SheetOptions(1, kWidth, kLength), p);
        CScannerManagerScannerItem* item = pManager->FirstItem();
        ASSERT_NE(item, nullptr);
        item->Reader.byFillWithZeros = 0xEE;
        KsJobClient client(handle);
        const std::vector<ClientPage> pages = RunJob(client, 1);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].startResult, 0);
        EXPECT_EQ(+item->Reader.byFillWithZeros, +c.zeros);
    }
}

}  // namespace
