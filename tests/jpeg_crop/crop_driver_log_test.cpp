// The crop driver's page calls in the library's own log: their entry and
// exit lines, one table of the texts each call writes, and the check of
// the caller's destination buffer that the most detailed levels add.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crop_test_env.h"
#include "crop/crop_ids.h"
#include "crop/crop_input.h"
#include "crop/page_output.h"
#include "crop/strip_crop_engine.h"
#include "crop_test_pages.h"
#include "nidata.h"
#include "runtime/debug_log.h"

namespace {

constexpr long kPixels = 4, kLines = 2;

// A small colour page: three samples a pixel, none of them 0 or 0xAA.
std::vector<uint8_t> ColourPage()
{
    std::vector<uint8_t> page(kPixels * kLines * 3);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(0x10 + i);
    return page;
}

void Describe(NIDATA* ni)
{
    std::memset(ni, 0, sizeof *ni);
    ni->InImage.ScanMode = NI_MODE_RGB24;
    ni->InImage.BitsPerPixel = 24;
    ni->InImage.SamplePerPixel = 3;
    ni->InImage.Pixel = kPixels;
    ni->InImage.Line = kLines;
    ni->InImage.BytesPerLine = kPixels * 3;
    ni->InImage.XRes = ni->InImage.YRes = 300;
    // Four bytes a pixel out: the fourth byte of each pixel is not written.
    ni->OutImage.OutMode = NI_MODE_RGBX32;
}

class CropDriverLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kscroplogXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        jpg::setLogLevel(0);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    void StartLog(int level)
    {
        DebugVarInitilize(level, (dir + "/").c_str());
        std::remove((dir + "/PVJPGDebugLog.Log").c_str());
    }
    std::string Log() const
    {
        std::ifstream f(dir + "/PVJPGDebugLog.Log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // The whole page through the one-shot call into a caller buffer of 0xAA.
    std::vector<uint8_t> OneShot(long* msg)
    {
        std::vector<uint8_t> page = ColourPage();
        NIDATA ni;
        Describe(&ni);
        std::vector<uint8_t> out(kPixels * kLines * 4, 0xAA);
        void* des = out.data();
        unsigned long size = 0;
        long status = 1;
        *msg = jpgPVJpegCrop(1, 0, 0, page.data(), page.size(), nullptr, 0, 0, &des, &size, &ni, nullptr, &status);
        return out;
    }

    // The same page queued under a crop id and taken with the page call.
    std::vector<uint8_t> Strips(long* msg)
    {
        std::vector<uint8_t> page = ColourPage();
        uint8_t id = 0;
        EXPECT_EQ(jpgPVAssignedImageId(&id, nullptr), 0);
        long status = 0;
        EXPECT_EQ(jpgPVSetInput(&id, 0, 0, 0, 0, 0, 0, page.data(), page.size(), 24, 0, kPixels, kLines, kPixels * 3,
                                300, 300, &status),
                  0);
        EXPECT_EQ(jpgPVFinishInput(&id, 0, 0, 0, &status), 0);
        NIDATA ni;
        Describe(&ni);
        ni.OutImage.InternalUse = id;
        std::vector<uint8_t> out((kLines + 1) * kPixels * 4, 0xAA);
        void* des = out.data();
        unsigned long size = 0;
        long strip = 0;
        *msg = jpgPVJpegCropStrip(1, 0, nullptr, 0, 0, &des, &size, &strip, &ni, nullptr, &status);
        id = ni.OutImage.InternalUse;
        jpgPVReset(&id, 0);
        out.resize(kLines * kPixels * 4);
        return out;
    }

    std::string dir;
};

size_t CountOf(const std::vector<uint8_t>& v, uint8_t b)
{
    size_t n = 0;
    for (uint8_t x : v)
        n += x == b;
    return n;
}

size_t Occurrences(const std::string& log, const std::string& text)
{
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++n;
    return n;
}

struct LogCase {
    bool strips;
    const char* text;
};

// What each call writes at level 3, each line once, in the library's
// "[file:line] function" form, the line's own text after the function name.
const LogCase kCases[] = {
    {false, "jpgPVJpegCrop In: lDoSetLongPage=1, lIsContScan=0, lDoDirectJpegOutput=0\n"},
    {false, "jpgPVJpegCrop In: pSrc=0x"},
    {false, "jpgPVJpegCrop In: pSrcRequest=(nil), ulSrcRequestJFIFSize=0, lSrcRequestLines=0\n"},
    {false, "jpgPVJpegCrop In: pDes=0x"},
    {false, "jpgPVJpegCrop In: pDes[0]=0x"},
    {false, "jpgPVJpegCrop In: pStatus=0x"},
    {false, "jpgPVJpegCrop In: byId=0\n"},
    {false, "jpgPVJpegCrop In: AutoCrop=0x0, Rotate=0, EdgeCleanup=0x0\n"},
    {false, "jpgPVJpegCrop Out: *pDes=0x"},
    {false, "jpgPVJpegCrop Out: *pulDesJFIFSize=0\n"},
    {false, "jpgPVJpegCrop Out: msg=0, lStatus=0\n"},
    {true, "jpgPVJpegCropStrip In: lDoSetLongPage=1, lIsContScan=0\n"},
    {true, "jpgPVJpegCropStrip In: pSrcRequest=(nil), ulSrcRequestJFIFSize=0, lSrcRequestLines=0\n"},
    {true, "jpgPVJpegCropStrip In: pDes=0x"},
    {true, "jpgPVJpegCropStrip In: pDes[0]=0x"},
    {true, "jpgPVJpegCropStrip In: pStatus=0x"},
    {true, "jpgPVJpegCropStrip byId="},
    {true, "jpgPVJpegCropStrip In: AutoCrop=0, Rotate=0, EdgeCleanup=0\n"},
    {true, "jpgPVJpegCropStrip Out: *pDes=0x"},
    {true, "jpgPVJpegCropStrip Out: *pulDesJFIFSize="},
    {true, "jpgPVJpegCropStrip Out: *plDesStripHeight=2\n"},
    {true, "jpgPVJpegCropStrip Out: msg=0, lStatus=0\n"},
};

TEST_F(CropDriverLog, PageCallsLogTheirInputsAndResults)
{
    StartLog(3);
    long msg = -1;
    OneShot(&msg);
    ASSERT_EQ(msg, 0);
    const std::string oneShot = Log();
    StartLog(3);
    Strips(&msg);
    ASSERT_EQ(msg, 0);
    const std::string strips = Log();
    for (const LogCase& c : kCases)
        EXPECT_EQ(Occurrences(c.strips ? strips : oneShot, c.text), 1u) << c.text;
}

// A fixed-size canvas is named among the inputs.
TEST_F(CropDriverLog, FixedSizeCanvasIsLogged)
{
    StartLog(3);
    std::vector<uint8_t> page = ColourPage();
    NIDATA ni;
    Describe(&ni);
    ni.OutImage.AutoCrop = NI_AUTOCROP_CANVAS;
    ni.OutImage.ImageWidth = 6;
    ni.OutImage.ImageHeight = 3;
    void* des = nullptr;
    unsigned long size = 0;
    long status = 0;
    jpgPVJpegCrop(1, 0, 0, page.data(), page.size(), nullptr, 0, 0, &des, &size, &ni, nullptr, &status);
    FreeMemory(des);
    const std::string log = Log();
    EXPECT_NE(log.find("jpgPVJpegCrop In: AutoCrop=0x4, Rotate=0, EdgeCleanup=0x0\n"), std::string::npos);
    EXPECT_NE(log.find("jpgPVJpegCrop In: FixedSizeCrop mode: ImageWidth=6, ImageHeight=3\n"), std::string::npos);
}

// Above level 8 the part of the caller's buffer about to be filled is
// cleared first: the fourth byte of each pixel, which the copy leaves
// alone, then reads 0 instead of what the caller had there.
TEST_F(CropDriverLog, DetailedLevelsClearTheDestinationFirst)
{
    for (const bool strips : {false, true}) {
        for (const int level : {8, 9}) {
            SCOPED_TRACE(std::string(strips ? "page call" : "one-shot call") + ", level " + std::to_string(level));
            StartLog(level);
            long msg = -1;
            const std::vector<uint8_t> out = strips ? Strips(&msg) : OneShot(&msg);
            ASSERT_EQ(msg, 0);
            EXPECT_EQ(CountOf(out, 0xAA), level > 8 ? 0u : size_t(kPixels * kLines));
            EXPECT_EQ(CountOf(out, 0), level > 8 ? size_t(kPixels * kLines) : 0u);
            EXPECT_EQ(Log().find("Check if pDes buffer was valid.\n") != std::string::npos, level > 8);
        }
    }
}

// A JPEG strip asked taller than JPEG allows is cut to the limit, with a
// warning in its own words.
TEST_F(CropDriverLog, StripAboveTheJpegLimitIsCutWithAWarning)
{
    StartLog(1);
    TestPage page = makeTestPage(16, 70000, 1);
    JPGIMAGE piece{};
    piece.pMemory = page.pixels.data();
    piece.nImageSize = static_cast<int32_t>(page.pixels.size());
    piece.nLines = static_cast<int32_t>(page.height);
    JPGCROP rec{};
    rec.pFirst = &piece;
    rec.nChannels = 1;
    rec.nDepth = 8;
    rec.nResolutionX = rec.nResolutionY = 300;
    rec.nImageWidth = rec.nImageWidthStep = static_cast<int32_t>(page.width);
    rec.nImageHeight = static_cast<int32_t>(page.height);
    rec.nImageStripNum = 1;
    void* des = nullptr;
    unsigned long size = 0;
    long lines = 0, w = 0, h = 0, bpl = 0, status = 0;
    ASSERT_EQ(JPGKSJpegCropStrip(1, 0, 0, 0, &rec, 1, 65520, 0x3A, &des, &size, 0, nullptr, &lines, &w, &h, &bpl,
                                 &status),
              0);
    FreeMemory(des);
    EXPECT_NE(Log().find("Warning!! Change output image size. Because the size is over the limit of JPEG!! "
                         "nDesStripHeight Org=65520, Final=64000\n"),
              std::string::npos);
}

}  // namespace
