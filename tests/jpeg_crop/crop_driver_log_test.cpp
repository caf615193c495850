// The library's own log: one table of the texts that the crop driver's page
// calls, the crop engines, the codec facade, the own codec's routines and
// the libjpeg-turbo binding write, and the check of the caller's
// destination buffer that the most detailed levels add.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crop_test_env.h"
#include "codec/codec_interface.h"
#include "crop/area_detection.h"
#include "crop/crop_ids.h"
#include "crop/jfif_stitcher.h"
#include "crop/crop_input.h"
#include "crop/page_output.h"
#include "crop/single_crop_engine.h"
#include "crop/strip_crop_engine.h"
#include "crop_test_pages.h"
#include "facade/facade.h"
#include "libjpeg/libjpeg_binding.h"
#include "nidata.h"
#include "runtime/debug_log.h"

namespace {

// The tests' expected counts rest on these two sizes: 4 x 2 pixels are 24 bytes at three samples a
// pixel and 32 bytes at four, so 8 output bytes belong to no sample.
constexpr long kPixels = 4, kLines = 2;

// A small colour page: three samples a pixel, none of them 0 or 0xAA.
std::vector<uint8_t> ColourPage()
{
    // The 24 bytes run from 0x10 to 0x27. A 0 or 0xAA found in the output therefore cannot be
    // image data, which is what lets the destination test count untouched and cleared bytes. The
    // pattern holds up to 154 bytes; the next one would be 0xAA itself.
    std::vector<uint8_t> page(kPixels * kLines * 3);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(0x10 + i);
    return page;
}

// Describes ColourPage() as raw input. It clears the whole structure first, so a test that wants
// other options must set them after this call, and every option not named here reaches the library
// as 0.
void Describe(NIDATA* ni)
{
    std::memset(ni, 0, sizeof *ni);
    ni->InImage.ScanMode = NI_MODE_RGB24;
    ni->InImage.BitsPerPixel = 24;
    ni->InImage.SamplePerPixel = 3;
    ni->InImage.Pixel = kPixels;
    ni->InImage.Line = kLines;
    // Lines follow one another without padding: 4 pixels of three bytes make the 12 bytes a line
    // that ColourPage() lays out.
    ni->InImage.BytesPerLine = kPixels * 3;
    ni->InImage.XRes = ni->InImage.YRes = 300;
    // Four bytes a pixel out: the fourth byte of each pixel is not written.
    ni->OutImage.OutMode = NI_MODE_RGBX32;
}

// Gives each test its own log directory. A scenario helper follows one order: StartLog(), the
// library calls, then Log(), which returns a copy of the text. The log level and the file belong
// to the library, not to the fixture object, so two scenarios cannot be recorded side by side.
class CropDriverLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kscroplogXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // The level outlives the fixture. It goes back to 0 before the directory is removed, so
        // that a later test in the same process does not start with this test's level.
        jpg::setLogLevel(0);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Sets the level and directory, then starts from an empty log, so what Log() returns comes
    // from the calls made after this one.
    void StartLog(int level)
    {
        // The directory is passed with a trailing slash, while dir itself is kept without one.
        DebugVarInitilize(level, (dir + "/").c_str());
        // Removed after the initialisation, so that anything it wrote goes too. This relies on the
        // library opening the file by name for later writes: a handle kept open across the removal
        // would write to the deleted file, and Log() would find nothing.
        std::remove((dir + "/PVJPGDebugLog.Log").c_str());
    }
    // A log that does not exist reads as an empty string, so a call that wrote nothing shows up as
    // a text not found and not as an error here.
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
        // Exactly the 32 bytes of the result. The 0xAA fill marks the bytes that the call leaves
        // alone.
        std::vector<uint8_t> out(kPixels * kLines * 4, 0xAA);
        // A non-null pointer makes the call write into this buffer; the tests that want the
        // library to allocate pass a null one and free the result.
        void* des = out.data();
        unsigned long size = 0;
        long status = 1;
        *msg = jpgPVJpegCrop(1, 0, 0, page.data(), page.size(), nullptr, 0, 0, &des, &size, &ni, nullptr, &status);
        // The call's result travels back through msg because gtest's ASSERT macros work only in
        // functions that return void; the callers check it.
        return out;
    }

    // The same page queued under a crop id and taken with the page call.
    std::vector<uint8_t> Strips(long* msg)
    {
        // The order matters: take an id, queue the page under it, close the input, and only then
        // ask for the output. The queued description repeats by hand what Describe() says: 24
        // bits, 4 x 2 pixels, 12 bytes a line, 300 dpi.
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
        // The page call has no id parameter; the id travels in this field. It must be set after
        // Describe(), whose memset would wipe it.
        ni.OutImage.InternalUse = id;
        // One line more than the page has, 48 bytes in all.
        std::vector<uint8_t> out((kLines + 1) * kPixels * 4, 0xAA);
        void* des = out.data();
        unsigned long size = 0;
        long strip = 0;
        *msg = jpgPVJpegCropStrip(1, 0, nullptr, 0, 0, &des, &size, &strip, &ni, nullptr, &status);
        // The id is read back from the structure, so the reset acts on the value the page call
        // left there.
        id = ni.OutImage.InternalUse;
        jpgPVReset(&id, 0);
        // Cuts the spare line off again, from 48 to 32 bytes. Otherwise its 16 bytes would enter
        // the counts of 0xAA and 0, and the result could not be compared with that of OneShot().
        out.resize(kLines * kPixels * 4);
        return out;
    }

    // Each scenario's log.
    std::string OneShotLog()
    {
        StartLog(3);
        long msg = -1;
        OneShot(&msg);
        EXPECT_EQ(msg, 0);
        return Log();
    }
    std::string StripsLog()
    {
        StartLog(3);
        long msg = -1;
        Strips(&msg);
        EXPECT_EQ(msg, 0);
        return Log();
    }
    // A colour page of 16 x 32 pixels (R, G, B) through the engine into one JPEG.
    std::string EngineJpegLog()
    {
        // The engine, JPEG, facade and refusal scenarios record at level 7, below the level above
        // which destination buffers are cleared.
        StartLog(7);
        // Three samples on 16 pixels give the 48 bytes a line passed below, and the table's rows
        // expect these same numbers in the log.
        const TestPage page = makeTestPage(16, 32, 3);
        // With no buffer given, the engine allocates the JPEG; it goes back through the library's
        // own FreeMemory.
        void* des = nullptr;
        unsigned long size = 0;
        long w = 0, h = 0, bpl = 0, status = 0;
        EXPECT_EQ(JPGKSJpegCrop(1, 0, 0, 0, page.pixels.data(), 0, 24, 1, 16, 32, 48, 300, 300, 1, 0x0A, &des, &size,
                                1, nullptr, &w, &h, &bpl, &status),
                  0);
        FreeMemory(des);
        return Log();
    }
    // A grey JPEG page of 16 x 32 pixels, decoded to raw lines.
    std::string JpegInLog()
    {
        StartLog(7);
        const TestPage page = makeTestPage(16, 32, 1);
        // The helper encodes all 32 lines as one grey JPEG at quality 90, so the page call has a
        // real stream to decode.
        std::vector<uint8_t> jpeg = encodeStrip(page, 0, page.height, 90, false);
        NIDATA ni;
        std::memset(&ni, 0, sizeof ni);
        // Width, height and depth stay 0 in the description. The 16, 32 and 8 that the table
        // expects from the decoder have to come from the JPEG header.
        ni.InImage.ScanMode = NI_SCANMODE_JPEG | NI_MODE_GRAY;
        ni.InImage.XRes = ni.InImage.YRes = 300;
        ni.OutImage.OutMode = NI_MODE_GRAY;
        // Grey output takes one byte a pixel, so the decoded page needs as much room as the page
        // it was encoded from.
        std::vector<uint8_t> out(page.pixels.size(), 0);
        void* des = out.data();
        unsigned long size = 0;
        long status = 0;
        EXPECT_EQ(jpgPVJpegCrop(1, 0, 0, jpeg.data(), jpeg.size(), nullptr, 0, 0, &des, &size, &ni, nullptr, &status),
                  0);
        return Log();
    }
    // A grey page encoded and decoded whole, its header read, and Exif
    // texts written into it and read back.
    std::string FacadeLog()
    {
        // The steps feed one another: the JPEG encoded first is the input of the decoder, of the
        // header reader and of the Exif writer, and is therefore freed last.
        StartLog(7);
        const TestPage page = makeTestPage(16, 32, 1);
        void* jfif = nullptr;
        unsigned long size = 0;
        long status = 0;
        EXPECT_EQ(jpgEncoder(page.pixels.data(), &jfif, 0, 0x0A, 8, 0, 16, 32, 16, 300, 300, &size, &status), 0);
        BYTE id = 0;
        // The id is taken and given back at once, which puts the lines of jpgAssign and jpgReset
        // into the log; the same variable then serves the decoder and is reset again after it.
        EXPECT_EQ(jpgAssign(&id, &status), 0);
        jpgReset(&id, 0);
        void* image = nullptr;
        long bits = 0, w = 0, h = 0, bpl = 0, xr = 0, yr = 0;
        EXPECT_EQ(jpgDecoder(&id, jfif, &image, size, 0, 0, 0, &bits, &w, &h, &bpl, &xr, &yr, &status), 0);
        FreeMemory(image);
        jpgReset(&id, 0);
        long mcus = 0, strips = 0, stripMcus = 0, mcuW = 0, mcuH = 0;
        EXPECT_EQ(jpgGetJFIFImageInfo(jfif, size, &bits, &w, &h, &xr, &yr, &mcus, &strips, &stripMcus, &mcuW, &mcuH,
                                      &status),
                  0);
        // Zeroed first, so the text fields not filled below are empty strings.
        ExifInfo info{};
        std::strcpy(info.Software, "Kestova scan");
        std::strcpy(info.Artist, "Office");
        // The Exif writer returns a second, separate JPEG. The texts are read back from this one,
        // not from the source, and both buffers need freeing.
        void* tagged = nullptr;
        unsigned long taggedSize = 0;
        EXPECT_EQ(jpgWriteEXIFImageInfo(jfif, size, &tagged, &taggedSize, &info, &status), 0);
        ExifInfo back{};
        EXPECT_EQ(jpgReadEXIFImageInfo(tagged, taggedSize, &back, &status), 0);
        FreeMemory(tagged);
        FreeMemory(jfif);
        return Log();
    }
    // Calls that their arguments end at once.
    std::string RefusedLog()
    {
        // The return codes are checked here, and the table checks that the same codes reach the
        // log: a call that gives up on its arguments must still write its closing line.
        StartLog(7);
        EXPECT_EQ(jpgJFIFWrite(nullptr, nullptr, 0, 0), -2);
        int interval = 0;
        EXPECT_EQ(jpgJFIFGetDRI(0x20, 1, 100, 16, &interval), -4);
        long first = 0, end = 0;
        EXPECT_EQ(jpgGetPosition(nullptr, 0, 0, 0, 1, &first, &end), -2);
        EXPECT_EQ(jpgPositionHistogram(nullptr, 8, 1, 0, 16, 100, 16, 300, 300, 0, 128, 3, nullptr, nullptr, nullptr),
                  -2);
        int32_t none = 0;
        EXPECT_EQ(PVJPGGetJFIFInfo(&none, JpgFacts{}), -6);
        void* des = nullptr;
        unsigned long size = 0;
        long status = 0, lines = 0, w = 0, h = 0, bpl = 0;
        // Without a description of the page both page calls end with -4003. The table also expects
        // the detail status -1013, which the return value alone does not show.
        EXPECT_EQ(jpgPVJpegCrop(0, 0, 0, nullptr, 0, nullptr, 0, 0, &des, &size, nullptr, nullptr, &status), -4003);
        EXPECT_EQ(jpgPVJpegCropStrip(0, 0, nullptr, 0, 0, &des, &size, &lines, nullptr, nullptr, &status), -4003);
        EXPECT_EQ(JPGKSJpegCropStrip(1, 0, 0, 0, nullptr, 0, 0, 0, &des, &size, 0, nullptr, &lines, &w, &h, &bpl,
                                     &status),
                  -4003);
        // The null id must be logged and not followed: its row expects "(nil)" for the pointer and
        // 0 for the value. The result is left open, both here and in the row that stops at
        // "lOut=".
        jpgLibJPEGDecoderFinish(nullptr, &status);
        return Log();
    }

    // The temporary directory, set in SetUp(); the log file's path is built from it wherever it is
    // needed.
    std::string dir;
};

size_t CountOf(const std::vector<uint8_t>& v, uint8_t b)
{
    size_t n = 0;
    for (uint8_t x : v)
        n += x == b;
    return n;
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa", not three times. The text
// must not be empty, since the search would then stay at one place and not end.
size_t Occurrences(const std::string& log, const std::string& text)
{
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++n;
    return n;
}

// The calls a row's text comes from.
enum Scenario {
    // The values also index the array of logs in CallsLogTheirInputsAndResults, so a new scenario
    // needs a larger array and an entry filled there.
    kOneShot,      // the one-shot page call, raw in and out
    kStrips,       // the page call on a queued raw page
    kEngineJpeg,   // the single-image engine, raw in, JPEG out
    kJpegIn,       // the one-shot page call on a JPEG page, raw out
    kFacade,       // the facade: ids, whole-image encode and decode, header facts, Exif texts
    kRefused,      // calls refused at their arguments
};
// Which codec a row's text needs: the binary runs with one of them.
enum Codec { kEither, kLibjpeg, kOwn };

// One expected piece of a log, matched as a plain substring. A text ending in a newline fixes the
// whole value: "lQuality=10\n" does not match a quality of 100. A text that stops after "=" or
// "=0x" leaves open a value that the table does not pin down, such as an address.
struct LogCase {
    Scenario scenario;
    const char* text;
    Codec codec = kEither;
    bool once = true;  // the page calls write each of their lines once
};

// What each call writes, in the library's "[file:line] function" form, the
// line's own text after the function name.
const LogCase kCases[] = {    {kEngineJpeg, "JPGKSJpegCrop In: pSrc=0x", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop In: lBitsPerPixel=24, lChannelSeq=1\n", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop In: lSrcWidth=16, lSrcHeight=32, lSrcBytesPerLine=48\n", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop In: lXResolution=300, lYResolution=300\n", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop In: lDoOutputJpeg=1, lQuality=10\n", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop In: pDes=0x", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop In: lDesRGBChannelSeq=1, plDesImagePadVal=(nil)\n", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop In: plDesWidth[0]=0, plDesHeight[0]=0, plDesBytesPerLine[0]=0\n", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop In: pStatus=0x", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop Out: plDesWidth[0]=16\n", kEither, false},
    {kEngineJpeg, "JPGKSJpegCrop MSGOut: 0\n", kEither, false},
    {kEngineJpeg, "jpgJFIFWrite Out: Msg=1\n", kEither, false},
    {kEngineJpeg, "jpgLibJPEGEncoderInitialize In: pbyId=0x", kLibjpeg, false},
    {kEngineJpeg, "jpgLibJPEGEncoderInitialize In: lQuality=10\n", kLibjpeg, false},
    {kEngineJpeg, "jpgLibJPEGEncoderInitialize In: lChannelSeq=1\n", kLibjpeg, false},
    {kEngineJpeg, "jpgLibJPEGEncoderInitialize In: lBitsPerPixel=24\n", kLibjpeg, false},
    {kEngineJpeg, "jpgLibJPEGEncoderInitialize In: lWidth=16\n", kLibjpeg, false},
    {kEngineJpeg, "jpgLibJPEGEncoderInitialize In: lResolutionX=300\n", kLibjpeg, false},
    {kEngineJpeg, "jpgLibJPEGEncoderInitialize In: lResolutionY=300\n", kLibjpeg, false},
    {kEngineJpeg, "jpgLibJPEGEncoderInitialize Out: lOut=0, lStatus=0\n", kLibjpeg, false},
    {kEngineJpeg, "jpgLibJPEGEncoderWriteStrip In: lBytesPerLine=48\n", kLibjpeg, false},
    {kEngineJpeg, "jpgLibJPEGEncoderFinish Out: pbyId[0]=0\n", kLibjpeg, false},
    {kEngineJpeg, "PVJPGJpegEncoder In: width=16\n", kOwn, false},
    {kEngineJpeg, "PVJPGJpegEncoder In: bitsPerPixel=24\n", kOwn, false},
    {kEngineJpeg, "PVJPGJpegEncoder Out: pnJPGImageId[0]=", kOwn, false},
    {kEngineJpeg, "PVJPGWriteStrip In: lPosY=0\n", kOwn, false},
    {kEngineJpeg, "PVJPGWriteStrip In: lBytesPerLine=48\n", kOwn, false},
    {kEngineJpeg, "PVJPGWriteStrip MSGOut: 1\n", kOwn, false},
    {kEngineJpeg, "PVJPGReadJFIF Out: pnJPGImageId[0]=0\n", kOwn, false},
    {kEngineJpeg, "jpgAssignImageId MSGOut: 1\n", kOwn, false},
    {kJpegIn, "AllocateMemory. pSrcMem=0x", kEither, false},
    {kJpegIn, "jpgLibJPEGDecoderInitialize In: ulJFIFSize=", kLibjpeg, false},
    {kJpegIn, "jpgLibJPEGDecoderInitialize In: plBitsPerPixel=0x", kLibjpeg, false},
    {kJpegIn, "jpgLibJPEGDecoderInitialize Out: plBitsPerPixel[0]=8\n", kLibjpeg, false},
    {kJpegIn, "jpgLibJPEGDecoderInitialize Out: plWidth[0]=16\n", kLibjpeg, false},
    {kJpegIn, "jpgLibJPEGDecoderInitialize Out: plHeight[0]=32\n", kLibjpeg, false},
    {kJpegIn, "jpgLibJPEGDecoderInitialize Out: plResolutionX[0]=", kLibjpeg, false},
    {kJpegIn, "jpgLibJPEGDecoderInitialize Out: plResolutionY[0]=", kLibjpeg, false},
    {kJpegIn, "jpgLibJPEGDecoderReadStrip In: lLinesNum=", kLibjpeg, false},
    {kJpegIn, "jpgLibJPEGDecoderReadStrip Out: lOut=0, lStatus=0\n", kLibjpeg, false},
    {kJpegIn, "jpgLibJPEGDecoderFinish Out: lOut=0, lStatus=0\n", kLibjpeg, false},
    {kJpegIn, "PVJPGWriteJFIF In: nDoReadInfoOnly=0\n", kOwn, false},
    {kJpegIn, "PVJPGWriteJFIF Out: width=16\n", kOwn, false},
    {kJpegIn, "PVJPGJpegDecoderStrip In: lImgBitsPerPixel=8\n", kOwn, false},
    {kJpegIn, "PVJPGJpegDecoderStrip MSGOut: 1\n", kOwn, false},
    {kFacade, "jpgAssign In: pbyImageId=0x", kEither, false},
    {kFacade, "jpgAssign Out: pbyImageId[0]=", kEither, false},
    {kFacade, "jpgReset Out\n", kEither, false},
    {kFacade, "jpgEncoder In: pImage=0x", kEither, false},
    {kFacade, "jpgEncoder In: lQuality=10\n", kEither, false},
    {kFacade, "jpgEncoder In: lWidth=16, lHeight=32, lBytesPerLine=16\n", kEither, false},
    {kFacade, "jpgEncoder In: lXResolution=300, lYResolution=300\n", kEither, false},
    {kFacade, "jpgEncoder Out: pulJFIFSize[0]=", kEither, false},
    {kFacade, "jpgEncoder MSGOut: 1\n", kEither, false},
    {kFacade, "jpgDecoder In: lPosY=0, lStripLines=0\n", kEither, false},
    {kFacade, "jpgDecoder Out: plWidth[0]=16\n", kEither, false},
    {kFacade, "jpgDecoder Out: plBytesPerLine[0]=16\n", kEither, false},
    {kFacade, "jpgDecoder MSGOut: 1\n", kEither, false},
    {kFacade, "jpgGetJFIFImageInfo Out: plHeight[0]=32\n", kEither, false},
    {kFacade, "jpgGetJFIFImageInfo Out: plMCUWidth[0]=8\n", kEither, false},
    {kFacade, "jpgGetJFIFImageInfo MSGOut: 1\n", kEither, false},
    {kFacade, "jpgWriteEXIFImageInfo Out: pulJFIFSizeDst[0]=", kEither, false},
    {kFacade, "jpgWriteEXIFImageInfo MSGOut: 1\n", kEither, false},
    {kFacade, "jpgReadEXIFImageInfo Out: pInfo->Software=Kestova scan\n", kEither, false},
    {kFacade, "jpgReadEXIFImageInfo Out: pInfo->Artist=Office\n", kEither, false},
    {kFacade, "jpgReadEXIFImageInfo MSGOut: 1\n", kEither, false},
    {kFacade, "PVJPGJpegEncoderImage In: height=32\n", kEither, false},
    {kFacade, "PVJPGWriteEXIFImageInfo In: ulJFIFSizeSrc=", kEither, false},
    {kFacade, "PVJPGReadEXIFImageInfo MSGOut: 1\n", kEither, false},
    {kRefused, "jpgJFIFWrite Out: Msg=-2\n", kEither, false},
    {kRefused, "jpgJFIFGetDRI Out: Msg=-4\n", kEither, false},
    {kRefused, "jpgGetPosition MSGOut: -2\n", kEither, false},
    {kRefused, "jpgPositionHistogram MSGOut: -2\n", kEither, false},
    {kRefused, "PVJPGGetJFIFInfo MSGOut: -6\n", kEither, false},
    {kRefused, "jpgPVJpegCrop Out: msg=-4003, lStatus=-1013\n", kEither, false},
    {kRefused, "jpgPVJpegCropStrip Out: msg=-4003, lStatus=-1013\n", kEither, false},
    {kRefused, "JPGKSJpegCropStrip MSGOut: -4003\n", kEither, false},
    {kRefused, "jpgLibJPEGDecoderFinish In: pbyId=(nil), pbyId[0]=0\n", kEither, false},
    {kRefused, "jpgLibJPEGDecoderFinish Out: lOut=", kEither, false},
};

TEST_F(CropDriverLog, CallsLogTheirInputsAndResults)
{
    // All scenarios run before any row is checked. Each one deletes the log file when it starts,
    // so their texts have to be kept apart here.
    std::string logs[6];
    logs[kOneShot] = OneShotLog();
    logs[kStrips] = StripsLog();
    logs[kEngineJpeg] = EngineJpegLog();
    logs[kJpegIn] = JpegInLog();
    logs[kFacade] = FacadeLog();
    logs[kRefused] = RefusedLog();
    // The build says which codec this binary is expected to run with. Rows for the other codec are
    // skipped, so full coverage of the table takes a run with each.
    const Codec serving = KS_CROP_EXPECT_LIBJPEG ? kLibjpeg : kOwn;
    for (const LogCase& c : kCases) {
        if (c.codec != kEither && c.codec != serving)
            continue;
        // A mismatch does not stop the loop, and the row's text is printed with it, so one run
        // lists every missing line.
        const size_t n = Occurrences(logs[c.scenario], c.text);
        if (c.once)
            EXPECT_EQ(n, 1u) << c.text;
        else
            EXPECT_GE(n, 1u) << c.text;
    }
}

// A fixed-size canvas is named among the inputs.
TEST_F(CropDriverLog, FixedSizeCanvasIsLogged)
{
    StartLog(3);
    std::vector<uint8_t> page = ColourPage();
    NIDATA ni;
    Describe(&ni);
    // Set after Describe(), which clears the structure. The 6 x 3 canvas differs from the 4 x 2
    // page in both directions, so the logged size cannot be mistaken for the page's own.
    ni.OutImage.AutoCrop = NI_AUTOCROP_CANVAS;
    ni.OutImage.ImageWidth = 6;
    ni.OutImage.ImageHeight = 3;
    void* des = nullptr;
    unsigned long size = 0;
    long status = 0;
    jpgPVJpegCrop(1, 0, 0, page.data(), page.size(), nullptr, 0, 0, &des, &size, &ni, nullptr, &status);
    FreeMemory(des);
    const std::string log = Log();
    // The 0x4 is NI_AUTOCROP_CANVAS as the log prints it; the two zeros are options that
    // Describe() cleared.
    EXPECT_NE(log.find("jpgPVJpegCrop In: AutoCrop=0x4, Rotate=0, EdgeCleanup=0x0\n"), std::string::npos);
    EXPECT_NE(log.find("jpgPVJpegCrop In: FixedSizeCrop mode: ImageWidth=6, ImageHeight=3\n"), std::string::npos);
}

// Above level 8 the part of the caller's buffer about to be filled is
// cleared first: the fourth byte of each pixel, which the copy leaves
// alone, then reads 0 instead of what the caller had there.
TEST_F(CropDriverLog, DetailedLevelsClearTheDestinationFirst)
{
    // Both ways of delivering a page are run at 8 and 9, the last level without the clearing and
    // the first with it.
    for (const bool strips : {false, true}) {
        for (const int level : {8, 9}) {
            // The checks below are shared by four combinations; the trace names the one that
            // failed.
            SCOPED_TRACE(std::string(strips ? "page call" : "one-shot call") + ", level " + std::to_string(level));
            StartLog(level);
            long msg = -1;
            const std::vector<uint8_t> out = strips ? Strips(&msg) : OneShot(&msg);
            ASSERT_EQ(msg, 0);
            // Of the 32 bytes, 24 are samples and match neither value. The other 8 are the fourth
            // bytes: at level 8 they give 8 times 0xAA and no 0, at level 9 no 0xAA and 8 times 0.
            // Checking both counts also shows that the clearing did not wipe samples.
            EXPECT_EQ(CountOf(out, 0xAA), level > 8 ? 0u : size_t(kPixels * kLines));
            EXPECT_EQ(CountOf(out, 0), level > 8 ? size_t(kPixels * kLines) : 0u);
            // The log line must appear exactly when the clearing happens, so its absence at level
            // 8 is checked as well.
            EXPECT_EQ(Log().find("Check if pDes buffer was valid.\n") != std::string::npos, level > 8);
        }
    }
}

// A JPEG strip asked taller than JPEG allows is cut to the limit, with a
// warning in its own words.
TEST_F(CropDriverLog, StripAboveTheJpegLimitIsCutWithAWarning)
{
    // The warning has to appear already at level 1, the lowest level these tests log at.
    StartLog(1);
    // The page has more lines than the strip asks for, 70000 against 65520, so the cut cannot come
    // from the page running out.
    TestPage page = makeTestPage(16, 70000, 1);
    // The input record is built by hand here, without a crop id or queue: a single piece holds the
    // whole page. It points into page.pixels, so page must stay alive and unchanged in size until
    // the call returns.
    JPGIMAGE piece{};
    piece.pMemory = page.pixels.data();
    piece.nImageSize = static_cast<int32_t>(page.pixels.size());
    piece.nLines = static_cast<int32_t>(page.height);
    JPGCROP rec{};
    rec.pFirst = &piece;
    rec.nChannels = 1;
    rec.nDepth = 8;
    rec.nResolutionX = rec.nResolutionY = 300;
    // Width and line step are equal because a grey pixel is one byte and the lines have no
    // padding.
    rec.nImageWidth = rec.nImageWidthStep = static_cast<int32_t>(page.width);
    rec.nImageHeight = static_cast<int32_t>(page.height);
    rec.nImageStripNum = 1;
    void* des = nullptr;
    unsigned long size = 0;
    long lines = 0, w = 0, h = 0, bpl = 0, status = 0;
    // A height of 65520 would still fit JPEG's 16-bit height field, which ends at 65535. The limit
    // that applies is the library's own 64000, and the call succeeds with the smaller strip
    // instead of refusing.
    ASSERT_EQ(JPGKSJpegCropStrip(1, 0, 0, 0, &rec, 1, 65520, 0x3A, &des, &size, 0, nullptr, &lines, &w, &h, &bpl,
                                 &status),
              0);
    FreeMemory(des);
    // Both numbers are part of the expected text, so the test fixes the limit itself and not just
    // that some warning was written.
    EXPECT_NE(Log().find("Warning!! Change output image size. Because the size is over the limit of JPEG!! "
                         "nDesStripHeight Org=65520, Final=64000\n"),
              std::string::npos);
}

}  // namespace
