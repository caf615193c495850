// The 96-byte SET WINDOW data built from device-side requests.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "inquiry_fixture.h"
#include "model/window_descriptor.h"

namespace {

// Checks the bytes of the scan window that is built from a device request. The table rows change a
// default grey request and list the bytes expected at chosen offsets. One test compares the first
// 52 bytes of a whole window, and the last goes through a model, whose transform has to run before
// the window is asked for. Multi-byte values are stored with the high byte first.
struct WindowCase {
    const char* name;
    std::function<void(SCANPARAMETER_UNION&)> change;
    // Only the listed offsets are compared, so a row says nothing about the rest of the window.
    std::map<uint32_t, std::vector<uint8_t>> expected;  // offset -> bytes
};

// Some values are converted on the way. Duplex pages become sheets, rounded up: 3 pages give 2 and
// 0 stays 0. Contrast is shifted by 128, so -128 is stored as 0x00 and 0 as 0x80. The feed length
// is stored as the excess over the page: 3608 - 3508 = 100, or 0x64.
const WindowCase kCases[] = {
    {"duplex pages count sheets", [](SCANPARAMETER_UNION& p) { p.ScanMethod = 4; p.JobPages = 3; },
     {{57, {0x00, 0x02}}, {43, {0x00, 0x04}}}},
    {"duplex without a page count", [](SCANPARAMETER_UNION& p) { p.ScanMethod = 4; p.JobPages = 0; },
     {{57, {0x00, 0x00}}}},
    {"simplex pages as given", [](SCANPARAMETER_UNION& p) { p.ScanMethod = 1; p.JobPages = 3; },
     {{57, {0x00, 0x03}}}},
    {"colour JPEG", [](SCANPARAMETER_UNION& p) {
         // The compression code reaches byte 47 for the JPEG modes; the YCC row below sets one as
         // well and expects 0 there.
         p.ScanMode = 0x5000004; p.BitsPerPixel = 24; p.Compression = 0x84; p.CtrlMode = 0; },
     {{39, {0, 0, 0, 0x80}}, {45, {3, 3, 0x84}}}},
    {"grey JPEG of fixed length", [](SCANPARAMETER_UNION& p) {
         p.ScanMode = 0x6000002; p.Compression = 0x83; p.CtrlMode = 2; },
     {{39, {0, 0, 0, 0x10}}, {45, {4, 4, 0x83}}}},
    {"YCC 4:2:0", [](SCANPARAMETER_UNION& p) { p.ScanMode = 0x2000004; p.BitsPerPixel = 24; p.Compression = 7; },
     {{45, {1, 2, 0}}}},
    {"JBIG of fixed length", [](SCANPARAMETER_UNION& p) { p.ScanMode = 0x7000000; p.CtrlMode = 2; },
     {{45, {6, 0, 0}}}},
    {"contrast and brightness shift", [](SCANPARAMETER_UNION& p) { p.Contrast = -128; p.Brightness = 0; },
     {{50, {0x00, 0x80}}}},
    {"line-art bytes from the pixel count", [](SCANPARAMETER_UNION& p) {
         // The line size is computed as 2550 / 8, rounded down to 318 or 0x013E. The 320 in
         // BytesPerLine is passed over.
         p.ScanMode = 0; p.BitsPerPixel = 1; p.PixelNum = 2550; p.BytesPerLine = 320; },
     {{35, {0, 0, 0x01, 0x3E}}, {39, {0, 0, 0, 0x01}}, {70, {0}}}},
    {"dynamic threshold", [](SCANPARAMETER_UNION& p) { p.ScanMode = 3; p.BitsPerPixel = 1; },
     {{39, {0, 0, 0, 0x01}}, {70, {1}}}},
    {"grey 16 and 4", [](SCANPARAMETER_UNION& p) { p.BitsPerPixel = 16; }, {{39, {0, 0, 0, 0x20}}}},
    {"colour 48", [](SCANPARAMETER_UNION& p) { p.ScanMode = 4; p.BitsPerPixel = 48; }, {{39, {0, 0, 0x02, 0x00}}}},
    {"grey at 12 bits has no type", [](SCANPARAMETER_UNION& p) { p.BitsPerPixel = 12; }, {{39, {0, 0, 0, 0}}}},
    {"ultraviolet", [](SCANPARAMETER_UNION& p) { p.ScanMode = 7; }, {{39, {0, 0, 0x08, 0x00}}}},
    {"stop on multi-feed", [](SCANPARAMETER_UNION& p) { p.ExtParam0 = 1u << 5; }, {{62, {0x08}}}},
    {"stop and eject on multi-feed", [](SCANPARAMETER_UNION& p) { p.ExtParam0 = 1u << 4; }, {{62, {0x0C}}}},
    {"ultrasonic and eject style 2", [](SCANPARAMETER_UNION& p) { p.ExtParam0 = (2u << 6) | (1u << 3) | (1u << 16); },
     {{62, {0xF2}}}},
    {"continuous scanning", [](SCANPARAMETER_UNION& p) { p.CtrlMode = 4; }, {{62, {0x01}}, {63, {0x04}}}},
    {"page by page", [](SCANPARAMETER_UNION& p) { p.CtrlMode = 5; }, {{62, {0x00}}, {63, {0x04}}}},
    {"plain feeding", [](SCANPARAMETER_UNION& p) { p.CtrlMode = 0; p.ExtParam0 = 5 | (1u << 10) | (1u << 9); },
     {{63, {0xBD}}}},
    {"byte 64 bits", [](SCANPARAMETER_UNION& p) { p.ExtParam0 = (1u << 11) | (1u << 13) | (1u << 15); },
     {{64, {0xB0}}}},
    {"feed length beyond the page", [](SCANPARAMETER_UNION& p) { p.DetectFeedLength = 3608; },
     {{60, {0x00, 0x64}}}},
    {"tone bits", [](SCANPARAMETER_UNION& p) {
         // Speed, colour filter and invert share byte 55, expected as 0xA7. Dither index,
         // highlight, shadow and threshold have bytes of their own around it.
         p.SpeedMode = 5; p.ColorFilter = 3; p.Invert = 2; p.DitherIndex = 4; p.Highlight = 250; p.Shadow = 5;
         // The thin paper mode sits in the top bits of byte 65: 3 << 5 is 0x60.
         p.Threshold = 99; p.ThinPaperMode = 3; p.ShowSelectionsLCD = 0x1234; p.UltrasonicSensitivity = 7;
         p.byBackgroundLines = 9; },
     {{52, {4, 250, 5, 0xA7, 99}}, {59, {9}}, {65, {0x60, 0x12, 0x34, 7}}}},
};

class WindowBytes : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowBytes, CarryTheRequest)
{
    SCANPARAMETER_UNION p = GreyRequest();
    GetParam().change(p);
    KS_WindowDataSet_VER2 w;
    // The filler makes a byte the builder leaves unwritten show up as 0xEE, which matters most for
    // rows that expect zeros.
    std::memset(&w, 0xEE, sizeof(w));
    BuildWindowDescriptor(&w, p, 0x1234);
    // Each offset is a check of its own, so one run reports every wrong group of a row.
    for (const auto& [offset, bytes] : GetParam().expected)
        EXPECT_EQ(std::vector<uint8_t>(w.byData + offset, w.byData + offset + bytes.size()), bytes)
            << "at byte " << offset;
}

INSTANTIATE_TEST_SUITE_P(Requests, WindowBytes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(WindowBytes, WholeWindowOfAGreyRequest)
{
    SCANPARAMETER_UNION p = GreyRequest();
    p.Left = 0x10;
    p.Top = 0x20;
    p.BaseRes = 600;  // the window always states 300
    KS_WindowDataSet_VER2 w;
    BuildWindowDescriptor(&w, p, 0xABCD);
    // Covers bytes 0 to 51 in order, so adding or dropping an entry shifts all later ones. Left
    // and Top are small distinct values, which makes swapped fields visible.
    const std::vector<uint8_t> head = {
        0xAB, 0xCD, 2, 0x00, 0x60, 0x01, 0x2C,  // control id, version, length 96, base 300
        0, 0, 0, 0x10, 0, 0, 0, 0x20,           // left, top
        0, 0, 0x09, 0xF8, 0, 0, 0x0D, 0xB4,     // width 2552, length 3508
        0x01, 0x2C, 0x01, 0x2C,                 // 300 x 300
        0, 0, 0x09, 0xF8, 0, 0, 0x0D, 0xB4,     // pixels, lines
        0, 0, 0x09, 0xF8,                       // bytes per line
        0, 0, 0, 0x10,                          // grey 8
        0x00, 0x01,                             // feeder front
        0, 0, 0, 0, 0,                          // raw transfer
        0x80, 0x80,                             // contrast, brightness 0
    };
    EXPECT_EQ(std::vector<uint8_t>(w.byData, w.byData + head.size()), head);
    EXPECT_EQ(w.byData[63], 0x05) << "plain feeding: bit 2 and bit 0";
    // Bytes 71 to 95 carry no field here and must be zero. The window is not cleared beforehand,
    // so the builder has to write them.
    for (uint32_t i = 71; i < KS_WINDOW_SIZE; ++i)
        EXPECT_EQ(w.byData[i], 0) << "byte " << i;
}

TEST(WindowBytes, ModelBuildsFromItsDeviceParameters)
{
    // The base class is used directly, without a model's Create function.
    CScanner model;
    InquiryFixture device;
    device.Load(model);
    SCANPARAMETER_UNION p = GreyRequest();
    p.ScanMethod = 4;
    p.JobPages = 5;
    model.SetAPScanParameter(&p);
    model.TransformScanParameter(nullptr);
    KS_WindowDataSet_VER2 w;
    model.GetWindowDescriptor(nullptr, &w);
    // Low byte of the sheet count at 57: 5 duplex pages need 3 sheets.
    EXPECT_EQ(w.byData[58], 3);
    SCANPARAMETER_UNION other = p;
    other.XRes = 150;
    // A third argument replaces the model's own device parameters for this call, so the resolution
    // at bytes 23 and 24 reads 150 instead of 300.
    model.GetWindowDescriptor(nullptr, &w, &other);
    EXPECT_EQ(w.byData[23], 0);
    EXPECT_EQ(w.byData[24], 150);
}

}  // namespace
