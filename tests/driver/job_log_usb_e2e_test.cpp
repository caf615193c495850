// What a device JPEG job writes into the driver log at level 2, through the
// real libusb against the emulated ZOD50: every field of the device request,
// the addresses of the job's buffers, the JFIF writer's inputs, the
// non-volatile record read at the first open and the page reader's request
// and results, one table of texts.
#include <gtest/gtest.h>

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

}  // namespace
