// Driver calls around a job that the backend makes on every scan, through
// the real libusb against the emulated ZOD50: paper and panel queries, the
// paper release, the lamp check at the job start, a skewed sheet as message
// or error, and the device's own image processing block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "job/job_engine_state.h"
#include "ks_build_settings.h"
#include "model/model_family.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "watchdog.h"
#include "zod50_job_fixture.h"

namespace {

constexpr uint8_t kMediaCheck = 0xE8, kSend = 0xAA, kRead = 0xA8;
constexpr uint32_t kWidth = 600, kLength = 900;  // 2 x 3 inches
constexpr uint16_t kRes = 100;

class DeviceCalls : public Zod50JobFixture {
protected:
    void Open(const emu::zod::Zod50Options& o, SCANPARAMETER_VER200 p = RawSheetRequest(kWidth, kLength, kRes, false))
    {
        options = o;
        OpenWith(o, p);
    }
    emu::zod::Zod50Options Sheets(unsigned n) const { return SheetOptions(n, kWidth, kLength); }

    // Commands of this opcode whose data type (block bytes 3-4) is `type`.
    size_t CountTyped(uint8_t opcode, uint16_t type) const
    {
        size_t n = 0;
        for (const emu::TraceEntry& e : trace->entries())
            if (e.block[0] == opcode && ((e.block[3] << 8) | e.block[4]) == type)
                ++n;
        return n;
    }

    emu::zod::Zod50Options options;
};

// The paper query of the scan worker before every page: during a job it is
// answered from the job's last status, without a command in the middle of
// the device's page cycle.
TEST_F(DeviceCalls, PaperQueryDuringAJobAsksNothing)
{
    Watchdog dog(120, "paper during a job");
    Open(Sheets(2));
    long sensor = 0;
    BYTE paper = 0;
    ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &paper, 0), 0);
    EXPECT_EQ(paper, 1);
    EXPECT_EQ(Count(kMediaCheck), 1u) << "outside a job the device is asked";
    KsJobClient client(handle);
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    std::vector<ClientPage> pages(3);
    ASSERT_TRUE(client.ScanPage(&pages[0]));
    const size_t checks = Count(kMediaCheck);
    paper = 0;
    ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &paper, 0), 0);
    EXPECT_EQ(paper, 1) << "the last status";
    BYTE whole = 0;
    ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &whole, 1), 0);
    EXPECT_EQ(whole & 1, 1);
    EXPECT_EQ(Count(kMediaCheck), checks) << "no medium check while the job runs";
    ASSERT_TRUE(client.ScanPage(&pages[1]));
    EXPECT_EQ(pages[1].bytes.size(), pages[0].bytes.size()) << "the page after the query is whole";
    client.ScanPage(&pages[2]);
    EXPECT_NE(pages[2].startResult, 0) << "the feeder is empty";
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
    // After the job the device is asked again.
    ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &paper, 0), 0);
    EXPECT_EQ(paper, 0);
    EXPECT_GT(Count(kMediaCheck), checks);
}

// A model with feature 69 takes one stack of paper per job: once a job has
// ended, paper queries answer "no paper" without asking the device until
// the next KSStartJob. Without the feature the device is asked.
TEST_F(DeviceCalls, NoPaperLatchAfterTheJobEnd)
{
    struct Row {
        const char* name;
        CScanner* (*model)();
        unsigned sheets;
        uint16_t jobPages;
        bool latched;
    };
    const Row rows[] = {
        {"feature 69, feeder emptied", CKB10_OneStackOfPaperPerJob::Create, 1, 0, true},
        {"feature 69, paper left after the job's count", CKB10_OneStackOfPaperPerJob::Create, 3, 1, true},
        {"no feature 69, paper left", nullptr, 3, 1, false},
    };
    constexpr uint8_t kRelease = 0xE7;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Watchdog dog(120, row.name);
        modelFactory = row.model;
        SCANPARAMETER_VER200 p = RawSheetRequest(kWidth, kLength, kRes, false);
        p.JobPages = row.jobPages;
        Open(Sheets(row.sheets), p);
        KsJobClient client(handle);
        client.Attach();
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        ClientPage page;
        ASSERT_TRUE(client.ScanPage(&page));
        EXPECT_EQ(page.stopResult, 0);
        ASSERT_EQ(Count(kRelease, 2), 1u) << "the job ended with its page";
        const bool paperLeft = row.sheets > 1;
        // Asked twice, and after KSStopJob: the latch holds until a job starts.
        for (int query = 0; query < 3; ++query) {
            SCOPED_TRACE(query);
            if (query == 2)
                EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
            const size_t checks = Count(kMediaCheck);
            long sensor = 0;
            BYTE present = 0xEE, whole = 0xEE;
            ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &present, 0), 0);
            ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &whole, 1), 0);
            if (row.latched) {
                EXPECT_EQ(present, 0);
                EXPECT_EQ(whole, 0);
                EXPECT_EQ(Count(kMediaCheck), checks) << "the device is not asked";
            } else {
                EXPECT_EQ(present, paperLeft ? 1 : 0);
                EXPECT_EQ(whole & 1, paperLeft ? 1 : 0);
                EXPECT_EQ(Count(kMediaCheck), checks + 2);
            }
        }
        // The next job start clears the latch: the device is asked again.
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        const size_t checks = Count(kMediaCheck);
        long sensor = 0;
        BYTE present = 0xEE;
        ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &present, 0), 0);
        EXPECT_EQ(present, paperLeft ? 1 : 0);
        EXPECT_EQ(Count(kMediaCheck), checks + 1);
        if (paperLeft) {
            ClientPage next;
            ASSERT_TRUE(client.ScanPage(&next));
            EXPECT_EQ(next.bytes.size(), page.bytes.size()) << "the next job scans";
        }
        EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
        EXPECT_EQ(ThreadCount(), threadsBefore);
        EXPECT_TRUE(device->violations().empty());
        Replug();
    }
    modelFactory = nullptr;
}

// Sensor 2 is the operator's answer on the panel (to the multi-feed question).
TEST_F(DeviceCalls, PanelSelectionIsTheDevicesAnswer)
{
    for (uint8_t answer : {0, 1, 3}) {
        SCOPED_TRACE(int(answer));
        emu::zod::Zod50Options o = Sheets(1);
        o.panelSelection = answer;
        Open(o);
        long sensor = 2;
        BYTE out = 0xEE;
        ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &out, 0), 0);
        EXPECT_EQ(out, answer);
        EXPECT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &out, 1), -2005) << "item type 0 only";
        Replug();
    }
}

TEST_F(DeviceCalls, ReleasePaperSendsTheEjectBlock)
{
    Open(Sheets(1));
    // Catching the paper after the eject needs inquiry byte 92 bit 4.
    EXPECT_EQ(KSReleasePaper(KS_APPLICATION_ID, &handle, 1, 1, 1), -2005);
    EXPECT_EQ(CountTyped(kSend, 0x0099), 0u);
    ASSERT_EQ(KSReleasePaper(KS_APPLICATION_ID, &handle, 2, 1, 0), 0);
    ASSERT_EQ(CountTyped(kSend, 0x0099), 1u);
    for (const emu::TraceEntry& e : trace->entries())
        if (e.block[0] == kSend && e.block[4] == 0x99) {
            EXPECT_EQ(e.dataLength, 7u) << "the eject block is 7 bytes";
            EXPECT_EQ(e.status, 0) << "and the device took it";
        }
}

// The lamp is checked when the device job starts: warming up and off are
// different failures, and a device that can switch its lamp on is told to.
TEST_F(DeviceCalls, LampCheckAtTheJobStart)
{
    struct Row {
        const char* name;
        unsigned warming, off;
        bool selfOn;  // inquiry byte 88 bit 5
        long expected;
        size_t lampOnSends;
    };
    const Row rows[] = {
        {"on", 0, 0, false, 0, 0},
        {"warming up", 1, 0, false, -2009, 0},
        {"off, no switch", 0, 1, false, -2041, 0},
        {"off, switched on", 0, 1, true, -2041, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        emu::zod::Zod50Options o = Sheets(1);
        o.faults.lampWarmingChecks = row.warming;
        o.faults.lampOffChecks = row.off;
        const std::vector<uint8_t> inquiry = emu::zod::InquiryProfile::builtinZod50().bytes();
        o.inquiryPatches = {{88, {uint8_t(row.selfOn ? inquiry[88] | 0x20 : inquiry[88] & ~0x20)}}};
        Open(o);
        KsJobClient client(handle);
        client.Attach();
        ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
        ClientPage page;
        client.ScanPage(&page);
        EXPECT_EQ(page.startResult, row.expected);
        EXPECT_EQ(CountTyped(kSend, 0x00A0), row.lampOnSends);
        if (row.expected != 0) {
            EXPECT_EQ(CountTyped(kRead, 0x0000), 0u) << "no image read without the lamp";
            // The failed start released what it took: the next try scans.
            ClientPage again;
            ASSERT_TRUE(client.ScanPage(&again));
            EXPECT_FALSE(again.bytes.empty());
        }
        EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
        EXPECT_TRUE(device->violations().empty());
        Replug();
    }
}

// A skewed sheet is reported with its page (ExtParam0 bits 6-8 = 1) and the
// job goes on, or it is an error that fails the page and ends the job.
TEST_F(DeviceCalls, SkewAsMessageOrAsError)
{
    for (bool asMessage : {true, false}) {
        SCOPED_TRACE(asMessage ? "message" : "error");
        // A4 at 150 dpi: a page of several reads, the skew on its first.
        emu::zod::Zod50Options o = SheetOptions(3, 2480, 3508);
        o.faults.skewAtSheet = 2;
        SCANPARAMETER_VER200 p = RawSheetRequest(2480, 3508, 150, false);
        p.ExtParam0 = asMessage ? (1u << 6) : 0;
        Open(o, p);
        KsJobClient client(handle);
        std::vector<ClientPage> pages = RunJob(client, 3);
        ASSERT_GE(pages.size(), 2u);
        EXPECT_FALSE(Contains(pages[0].statuses, -2033));
        EXPECT_TRUE(Contains(pages[1].statuses, -2033));
        if (asMessage) {
            EXPECT_EQ(pages[1].bytes.size(), pages[0].bytes.size()) << "the skewed page is delivered whole";
            EXPECT_EQ(pages[1].stopResult, 0);
            ASSERT_EQ(pages.size(), 3u);
            EXPECT_EQ(pages[2].bytes.size(), pages[0].bytes.size()) << "the job went on";
        } else {
            EXPECT_LT(pages[1].bytes.size(), pages[0].bytes.size()) << "the page failed";
            EXPECT_EQ(pages[1].stopResult, -2033) << "the job ended with the skew";
        }
        Replug();
    }
}

// Every KSStartJob sets the job engine's per-job values to 0xFF, whatever an
// earlier job left there, with and without device image processing.
TEST_F(DeviceCalls, StartJobSetsThePerJobValues)
{
    for (bool deviceProcessing : {false, true}) {
        SCOPED_TRACE(deviceProcessing ? "device image processing" : "no device image processing");
        emu::zod::Zod50Options o = Sheets(1);
        if (deviceProcessing)
            o.inquiryPatches = {{98, {0x01}}};
        Open(o);
        CScannerManagerScannerItem* item = pManager->FirstItem();
        ASSERT_NE(item, nullptr);
        uint8_t* values = JobStateOf(item).byJobValues;
        for (int job = 0; job < 2; ++job) {
            for (uint32_t i = 0; i < KS_JOB_VALUE_BYTES; ++i)
                values[i] = uint8_t(i);  // what a job may leave
            ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
            const std::vector<uint8_t> all(values, values + KS_JOB_VALUE_BYTES);
            EXPECT_EQ(all, std::vector<uint8_t>(KS_JOB_VALUE_BYTES, 0xFF)) << "job " << job;
            EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
        }
        Replug();
    }
}

// With device image processing set for a duplex job, the job start sends
// one 68-byte block per side with the settings at their places, after the
// cleared block of KSStartJob.
TEST_F(DeviceCalls, HardwareProcessingBlockPerSide)
{
    emu::zod::Zod50Options o = Sheets(1);
    o.inquiryPatches = {{98, {0x01}}};  // the device processes images itself
    SCANPARAMETER_VER200 duplex = RawSheetRequest(kWidth, kLength, kRes, false);
    duplex.ScanMethod = 4;
    Open(o, duplex);
    KsJobClient client(handle);
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    HWIMAGEPROCPARAMETER_VER200 hw;
    std::memset(&hw, 0, sizeof(hw));
    hw.Version = 200;
    hw.Size = sizeof(hw);
    hw.AutoColor = 1;
    hw.SharpenLevel = 3;
    hw.CropDeskew = 3;
    hw.CropDeskewMarginBottom = 0x8005;  // 5 pixels, negative
    hw.CropDeskewMarginLeft = 0x0102;
    hw.ImageWidthResize = 0x01020304;
    hw.CropBgPaddingG = 0x77;
    hw.ColorMatrix = 9;
    // The front side differs, so that each side gets a block of its own.
    HWIMAGEPROCPARAMETER_VER200 front = hw;
    front.AutoColor = 0;
    ASSERT_EQ(KSSetHWProcess(KS_APPLICATION_ID, &handle, &front, 1), 0);
    ASSERT_EQ(KSSetHWProcess(KS_APPLICATION_ID, &handle, &hw, 2), 0);
    ClientPage page;
    client.ScanPage(&page);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);
    EXPECT_EQ(CountTyped(kSend, 0x0098), 3u) << "the cleared block, then front and rear";
    const std::vector<uint8_t> b = device->storedSend(0x0098);  // the last: the rear side's
    ASSERT_EQ(b.size(), 68u);
    const std::vector<uint8_t> head = {0, 0, 100, 68};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), head);
    EXPECT_EQ(b[4], 1) << "the side";
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[6], 1) << "AutoColor";
    EXPECT_EQ(b[8], 3) << "SharpenLevel";
    EXPECT_EQ(b[16], 3) << "CropDeskew";
    EXPECT_EQ(b[17], 0x80);
    EXPECT_EQ(b[18], 0x05) << "bottom margin, big-endian";
    EXPECT_EQ(b[23], 0x01);
    EXPECT_EQ(b[24], 0x02) << "left margin";
    EXPECT_EQ((std::vector<uint8_t>(b.begin() + 26, b.begin() + 30)), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(b[35], 0x77) << "padding green";
    EXPECT_EQ(b[39], 9) << "ColorMatrix";
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 40, b.end()), std::vector<uint8_t>(28, 0));
}

}  // namespace
