// The debug dump of a stage list and the JFIF writer's trace lines, read
// back from the driver log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../foundation/drvlog_fixture.h"
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "jfif_writer.h"
#include "log/driver_log.h"

// Sends trace output to the driver log, then reads the log file back and looks for text fragments
// in its lines. Each test sets the level with Configure, opens the log with InitializeDbg, makes
// the calls under test and closes it with TerminateDbg before LogLines loads the file. One test
// dumps a mixed list of stages, the other provokes a refused call in the JFIF writer.
extern "C" int KsJfifDriverProfileLinked();

namespace {

class ImageLog : public DrvLogFixture {
protected:
    std::vector<std::string> LogLines() { return Lines(ReadFile(LogPath())); }
    // Matches a fragment anywhere in a line, so whatever the log puts before the message does not
    // matter.
    static bool Contains(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

TEST_F(ImageLog, TheDumpNamesEveryStageAndItsFields) {
    CImageProcess_Parameter_CutImage cut{};
    cut.Pixel = 100;
    cut.dwCutLeft = 3;
    cut.blColor = 1;
    CImageProcess_Parameter_ColorPixel nameOnly{1, 77};
    CImageProcess_Parameter_Scale scale{};
    scale.dwSrcWidth = 640;
    scale.dwYRateFraction[0] = 2;
    scale.dwYRateFraction[1] = 3;
    CImageProcess_Parameter_ColorToGray grey{};
    grey.Pixel = 5;
    grey.CofficientR = 0.212671;
    CImageProcess_Parameter_SWGamma gamma{};
    // The third entry pairs 99, a number the dump has no name for, with a valid block: it must
    // come out as "?" and the entries after it must still be dumped.
    CImageProcess_InitializeParameter list[5] = {{KS_STAGE_CUT_IMAGE, &cut},
                                                 {KS_STAGE_KB30_DUPLEX_TO_FACE_DOWN, &nameOnly},
                                                 {99, &cut},
                                                 {KS_STAGE_BILINEAR_SCALE, &scale},
                                                 {KS_STAGE_C24_TO_G8, &grey}};
    Configure(1, false);
    InitializeDbg(nullptr);
    DumpImageProcessVariables(1, 5, list);
    CImageProcess_InitializeParameter gammaOnly{KS_STAGE_SW_GAMMA, &gamma};
    DumpImageProcessVariables(1, 1, &gammaOnly);
    DumpImageProcessVariables(2, 1, list);  // above the configured level: nothing
    TerminateDbg();
    const auto lines = LogLines();
    EXPECT_TRUE(Contains(lines, "ImageProcess Stage 0 : Cut Image"));
    EXPECT_TRUE(Contains(lines, " -> Pixel : 100"));
    EXPECT_TRUE(Contains(lines, " -> blColor : 1"));
    EXPECT_TRUE(Contains(lines, " -> dwCutLeft : 3"));
    EXPECT_TRUE(Contains(lines, "ImageProcess Stage 1 : KB30 Duplex to Face Down"));
    EXPECT_TRUE(Contains(lines, " -> Pixel : 77"));
    EXPECT_TRUE(Contains(lines, "ImageProcess Stage 2 : ?"));
    EXPECT_TRUE(Contains(lines, " -> dwSrcWidth : 640"));
    EXPECT_TRUE(Contains(lines, " -> dwYRateFraction : 2/3"));
    // 0.212671 is printed with three decimals, rounded to 0.213.
    EXPECT_TRUE(Contains(lines, " -> CofficientR : 0.213"));
    EXPECT_TRUE(Contains(lines, "ImageProcess Stage 0 : Software gamma"));
    // Entry 0 of the list is Cut Image in both the level 1 and the level 2 dump, so a second match
    // would mean that level 2 got past the configured level 1.
    const auto stageZero = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("ImageProcess Stage 0 : Cut Image") != std::string::npos;
    });
    EXPECT_EQ(stageZero, 1);
}

TEST_F(ImageLog, TheDriversJfifWriterTracesIntoTheDriverLog) {
    ASSERT_EQ(KsJfifDriverProfileLinked(), 1);
    Configure(1, false);
    InitializeDbg(nullptr);
    int interval = 0;
    // A strip of 20 lines is no whole number of 8-line MCU rows, so the call fails with -1 and
    // leaves the trace lines looked for below.
    EXPECT_EQ(KSJFIFGetDRI(0, 8, 100, 20, &interval), -1);
    TerminateDbg();
    const auto lines = LogLines();
    EXPECT_TRUE(Contains(lines, "[jfif_writer.cpp:"));
    EXPECT_TRUE(Contains(lines, "[KSJFIFGetDRI] Error!! Wrong parameters."));
    EXPECT_TRUE(Contains(lines, "ret = -1"));
}

}  // namespace
