// What jobs write into the driver log at level 2, through the real libusb
// against the emulated ZOD50: for a device JPEG job every field of the
// device request, the addresses of the job's buffers, the JFIF writer's
// inputs, the non-volatile record read at the first open and the page
// reader's request and results; for a continuous job the continuous
// reader's trace, the caller's request and hardware record field by field
// and the whole record; and a flatbed-only device's paper answer. Tables
// of texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "logged_zod50_job.h"
#include "../job/watchdog.h"

// The driver library links the JFIF writer's driver profile whole; a test
// linking the driver's objects one by one asks for it by name.
extern "C" int KsJfifDriverProfileLinked();

namespace {

constexpr uint32_t kWidth = 600, kLength = 900;  // 2 x 3 inches
constexpr uint16_t kRes = 100;

class JobLog : public LoggedZod50Job {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KsJfifDriverProfileLinked(), 1);
        logLevel = 2;  // the page reader's request and result lines
        LoggedZod50Job::SetUp();
    }
};

// Each field of the device request on a line of its own, by its name.
const char* const kRequestFields[] = {
    "Version",          "Size",         "BaseRes",
    "Left",             "Top",          "Width",
    "Length",           "XRes",         "YRes",
    "PixelNum",         "LineNum",      "BytesPerLine",
    "ScanMode",         "ScanMethod",   "Compression",
    "BitsPerPixel",     "SpeedMode",    "Contrast",
    "Brightness",       "DitherIndex",  "Highlight",
    "Shadow",           "ColorFilter",  "Invert",
    "CtrlMode",         "CacheMode",    "CacheSize",
    "JobPages",         "DetectFeedLength", "byBackgroundLines",
    "Threshold",        "TuneScanLengthBottom", "TuneScanLengthTop",
    "TuneScanLengthLeft", "TuneScanLengthRight", "ShowSelectionsLCD",
    "UltrasonicSensitivity", "ThinPaperMode", "ExtParam0",
    "ExtParam1",        "ExtParam2",    "ExtParam3",
    "ExtParam4",
};

// Texts with the values this job's request gives.
const char* const kTexts[] = {
    "IO.ScanParameter.XRes    = 100",
    "IO.ScanParameter.Contrast    = -7",
    "IO.ScanParameter.TuneScanLengthRight    = 32784",
    "IO.ScanParameter.ScanMode    = 0x06000002",
    "IO.ScanParameter.Compression    = 0x0084",
    "IO.ScanParameter.ExtParam1    = 0x00000000",
    "Front device buffer=0x",
    ", AP buffer=0x",
    "[KSJFIFGetQuantTb] nSizeLevel = 2",
    "[KSJFIFWrite] pJFIF = 0x",
    "[KSJFIFWrite] pData = 0x",
    "[KSJFIFWrite] nSize = ",
    "[KSJFIFWrite] nWriteHeader = 1",
    "[KSJFIFWrite] nWidth = ",
    "[KSJFIFWrite] nHeight = ",
    "[KSJFIFWrite] nDRI = ",
    // The non-volatile record of the first open, in host order.
    "NVMData.CtrlID = ",
    "NVMData.PadScanCount = 120",
    "NVMData.BornYear = 2024",
    "NVMData.PowerOffTime = 240",
    "NVMData.PadLife = 200000",
    "NVMData.CleanCounter = 0",
    // The page reader's request and results.
    "ReadScanInternal : <-pBuffer = 0x",
    "ReadScanInternal : <-pBufferRear = ",
    "ReadScanInternal : <-dwBufferSize = ",
    "ReadScanInternal : ->dwEffectiveSize = ",
    "ReadScanInternal : ->blEOP = 1",
    "ReadScanInternal : ->blEOF = 0",
    "ReadScanInternal : ->blEOS = 0",
    "ReadScanInternal : ->lStatusLong = 0",
    "ReadScanInternal : ->lMessageLong = 0",
};

TEST_F(JobLog, DeviceJpegJobLogsItsRequestBuffersAndWriterInputs)
{
    Watchdog dog(180, "job log");
    SCANPARAMETER_VER200 p = GreyJpegSheetRequest(kWidth, kLength, kRes, 0x84);
    p.Contrast = -7;
    p.TuneScanLengthRight = 0x8010;
    OpenWith(SheetOptions(1, kWidth, kLength), p);
    KsJobClient client(handle);
    const std::vector<ClientPage> pages = RunJob(client, 1);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].startResult, 0);
    const std::string text = log.Text();
    for (const char* field : kRequestFields) {
        const std::string line = std::string("IO.ScanParameter.") + field + "    = ";
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    for (const char* t : kTexts)
        EXPECT_NE(text.find(t), std::string::npos) << t;
    // One input a line: the old combined line is gone.
    EXPECT_EQ(text.find("nSize = %d, nWriteHeader"), std::string::npos);
    EXPECT_EQ(text.find(", nWriteHeader = "), std::string::npos);
}

// A continuous job at level 2, with a hardware-processing record set and
// the non-volatile record read whole: the continuous reader's entry and
// exit lines, every request and hardware field in its column with its
// value, and every field of the record, text and bytes included.
TEST_F(JobLog, ContinuousJobLogsItsReaderTheRequestAndTheWholeRecord)
{
    Watchdog dog(180, "continuous job log");
    constexpr uint32_t kSheet = 1200;  // 4 inches square; the request asks for more lines
    emu::zod::Zod50Options o = SheetOptions(2, kSheet, kSheet);
    o.inquiryPatches = {{98, {0x01}}};  // the device processes images itself
    SCANPARAMETER_VER200 p = RawSheetRequest(kSheet, kSheet * 3 / 2, kRes, false);
    p.CtrlMode = 0x4;  // continuous
    p.Contrast = -7;
    OpenWith(o, p);

    // The identity and the name the record carries (tags 1 and 2).
    char identity[16] = {'I', 'D', 0x01, char(0xFE)};
    char name[16] = "KESTOVA ZOD50";
    ASSERT_EQ(KSWriteNVMData(KS_APPLICATION_ID, &handle, 1, 4, identity, 1), 0);
    ASSERT_EQ(KSWriteNVMData(KS_APPLICATION_ID, &handle, 2, 4, name, 1), 0);
    void* record = nullptr;
    ASSERT_EQ(KSReadNVMData(KS_APPLICATION_ID, &handle, &record, 0), 0);
    KSMemFree(KS_APPLICATION_ID, record);

    HWIMAGEPROCPARAMETER_VER200 hw;
    std::memset(&hw, 0, sizeof(hw));
    hw.Version = 200;
    hw.Size = sizeof(hw);
    hw.CropDeskewMarginBottom = 0x8005;
    hw.ImageWidthResize = 0xFFFFFFFF;
    ASSERT_EQ(KSSetHWProcess(KS_APPLICATION_ID, &handle, &hw, 0), 0);  // cleared again by KSStartJob

    KsJobClient client(handle);
    const std::vector<ClientPage> pages = RunJob(client);
    ASSERT_EQ(pages.size(), 3u) << "two sheets, then the empty feeder";
    const std::string text = log.Text();
    const char* const texts[] = {
        "=>GetImageToBufferContinuousScan",
        "<=GetImageToBufferContinuousScan Ret=1",
        // The request: the names up to CtrlMode in one column, those after it in another.
        "AP.ScanParameter.Version      = 200",
        "AP.ScanParameter.ScanMode     = 0x00000002",
        "AP.ScanParameter.Contrast     = -7",
        "AP.ScanParameter.BytesPerLine = 400",
        "AP.ScanParameter.CtrlMode     = 0x00000004",
        "AP.ScanParameter.CacheMode             = 0",
        "AP.ScanParameter.UltrasonicSensitivity = 0",
        "AP.ScanParameter.ExtParam4             = 0x00000000",
        // The hardware record, one column; numbers as signed.
        "AP.HWImageProcParam.AutoColor              = 0",
        "AP.HWImageProcParam.CropDeskewMarginBottom = 32773",
        "AP.HWImageProcParam.ImageWidthResize       = -1",
        "AP.HWImageProcParam.CropCarrierSheetMode   = 0",
        // The whole record.
        "NVMData.Version = 200",
        "NVMData.Size = 262",
        "NVMData.SN = ZOD50EMU0001",
        "NVMData.Reserved = 0",
        "NVMData.ReserveForFirmware = 0",
        "NVMData.IdentifyInfo = 49 44 01 fe 00 00 00 00 00 00 00 00 00 00 00 00",
        "NVMData.FormalName = KESTOVA ZOD50",
        "NVMData.byte122 = 0",
        "NVMData.PreFeed = 0",
    };
    for (const char* t : texts)
        EXPECT_NE(text.find(std::string(t) + "\r\n"), std::string::npos) << t;
}

// A flatbed-only device (ability DeviceType, inquiry bytes 54-55: bit 7
// set, bits 4 to 6 clear) always has paper: the paper query answers 1
// without asking the device, also with an empty feeder; the whole status
// byte is 1 too. Any feeder bit sends the medium check.
TEST_F(JobLog, FlatbedOnlyDeviceAlwaysHasPaper)
{
    Watchdog dog(180, "flatbed paper");
    struct Case {
        const char* name;
        uint8_t deviceType;
        bool flatbedOnly;
    } cases[] = {
        {"flatbed only", 0x80, true},
        {"flatbed and duplex bit", 0x84, true},
        {"flatbed and feeder", 0xC0, false},
        {"flatbed and automatic", 0xA0, false},
        {"flatbed, feeder and duplex", 0xE4, false},
        {"feeder only", 0x40, false},
    };
    constexpr uint8_t kMediaCheck = 0xE8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::zod::Zod50Options o = SheetOptions(0, kWidth, kLength);  // nothing in the feeder
        o.inquiryPatches = {{54, {0x00, c.deviceType}}};
        const size_t logged = log.Text().size();
        SCANPARAMETER_VER200 p = RawSheetRequest(kWidth, kLength, kRes, false);
        p.ScanMethod = (c.deviceType & 0x80) != 0 ? 0 : 1;  // the flatbed where there is one
        OpenWith(o, p);
        long sensor = 0;
        BYTE paper = 0xEE, whole = 0xEE;
        ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &paper, 0), 0);
        ASSERT_EQ(KSSensorStatus(KS_APPLICATION_ID, &handle, &sensor, &whole, 1), 0);
        size_t checks = 0;
        for (const emu::TraceEntry& e : trace->entries())
            checks += e.block[0] == kMediaCheck ? 1 : 0;
        const std::string text = log.Text().substr(logged);
        const bool answeredByItself = text.find(" FB media check always return status= 1\r\n") != std::string::npos;
        if (c.flatbedOnly) {
            EXPECT_EQ(paper, 1);
            EXPECT_EQ(whole, 1);
            EXPECT_EQ(checks, 0u);
            EXPECT_TRUE(answeredByItself);
        } else {
            EXPECT_EQ(paper, 0) << "the feeder is empty";
            EXPECT_EQ(whole & 1, 0);
            EXPECT_EQ(checks, 2u);
            EXPECT_FALSE(answeredByItself);
        }
        Replug();
    }
}

}  // namespace
