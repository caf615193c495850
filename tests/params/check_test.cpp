// The scan-parameter check: one row per rule, each a request or device the
// fixture changes and the message the check must give (null: accepted).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "check/scan_parameter_check.h"
#include "inquiry_fixture.h"
#include "model/model_family.h"

namespace {

// Runs each row of a rule table through FindScanParameterError. A row starts from the same
// accepted grey request and a fresh fixture device, and its change may alter either or both. The
// device is then loaded into a model built with the row's feature list, and the message that comes
// back is compared with the expected text. The model's two stored requests are copied before and
// after the check, so a check that wrote to the model would fail even with the right message.
#define F(n) static_cast<Device_Features>(n)
// The model gets a bare pointer without a length, and each of these lists ends in the value 0.
const Device_Features kNoFeatures[] = {F(0)};
const Device_Features kFixedBounds[] = {F(28), F(0)};
const Device_Features kNoLimit[] = {F(70), F(0)};
const Device_Features kMinimum75[] = {F(67), F(0)};
const Device_Features kDeviceJpeg[] = {F(65), F(0)};
#undef F

struct CheckCase {
    const char* name;
    const Device_Features* features;
    // Runs before the device is loaded into the model, so edits to the inquiry bytes reach the
    // check.
    std::function<void(SCANPARAMETER_UNION&, InquiryFixture&)> change;
    const char* message;
};

// A row that changes several values uses the extra ones to get past other rules, so that the named
// rule is the one that answers.
const CheckCase kCases[] = {
    {"grey passes", kNoFeatures, [](SCANPARAMETER_UNION&, InquiryFixture&) {}, nullptr},
    {"mode 8 unknown", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 8; },
     "Unknown scan mode"},
    {"YCC 4:2:2 grey unknown", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 0x1000002; },
     "Unknown scan mode"},
    {"JBIG grey unknown", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 0x7000002; },
     "Unknown scan mode"},
    {"halftone missing", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMode = 1;
         // Replaces the whole default mask 0x011897, which drops the halftone bit and leaves 0x10.
         d.Be24(51, 0x000010);
     },
     "Not support Halftone"},
    {"infrared missing", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 6; },
     "Not support IR"},
    {"grey with infrared: channel first", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 0x8000002; }, "Not support with IR"},
    {"colour with IR+UV without colour", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMode = 0xA000004;
         // Sets both channel bits, because one alone is refused as in the next row. The check then
         // gets as far as the colour rule, which fails because the mask below lacks 0x80.
         d.Word(56, 0x3000);
         d.Be24(51, 0x000010);
     },
     "Not support color"},
    {"IR+UV needs both channels", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMode = 0x9000006;
         // Only one of the two bits of 0x3000 is set, so half of the pair must not be enough.
         d.Word(56, 0x1000);
     },
     "Not support with IR+UV"},
    {"YCC only by byte 93 bit 6", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMode = 0x1000004;
         // Bit 6 without bit 7 is refused. The YCC compression row sets 0xC0, both bits, and gets
         // past this rule.
         d.bytes[93] = 0x40;
     },
     "Not support YCC"},
    {"YCC 4:2:0 variant missing", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMode = 0x2000004;
         d.Be24(51, 0x000400);
     },
     "Not support YCC420"},
    {"YCC with compression", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMode = 0x1000004;
         // Both YCC bits are set, so the compression value below is what remains to be refused.
         d.bytes[93] = 0xC0;
         p.Compression = 1;
     },
     "Not support YCC compression argument"},
    {"JPEG refused by device JPEG model", kDeviceJpeg,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 0x3000004; }, "Not supported JPEG"},
    {"JPEG colour at 24 bits without bit 12", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMode = 0x5000004;
         p.BitsPerPixel = 24;
         // Keeps 0x80 and 0x10 but drops 0x1000, which is bit 12. At 24 bits per pixel the request
         // still passes; the next row differs only in its 32 bits and is refused.
         d.Be24(51, 0x000090);
     },
     nullptr},
    {"JPEG colour at 32 bits without bit 12", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMode = 0x5000004;
         p.BitsPerPixel = 32;
         d.Be24(51, 0x000090);
     },
     "Not supported JPEG(Color mode)"},
    {"JPEG compression 0x84", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         p.ScanMode = 0x6000002;
         // 0x84 is 4 with the top bit set, and both forms pass. The rows below show that the top
         // bit does not widen the limit: 5 and 0x85 are both refused.
         p.Compression = 0x84;
     },
     nullptr},
    {"JPEG compression 4", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         p.ScanMode = 0x6000002;
         p.Compression = 4;
     },
     nullptr},
    {"JPEG compression 5", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         p.ScanMode = 0x6000002;
         p.Compression = 5;
     },
     "Not support Jpeg compression argument"},
    {"JPEG compression 128", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         p.ScanMode = 0x6000002;
         // 128 is the top bit with nothing below it, so the flag alone is not a valid argument.
         p.Compression = 128;
     },
     "Not support Jpeg compression argument"},
    {"JPEG compression 0x85", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         p.ScanMode = 0x6000002;
         p.Compression = 0x85;
     },
     "Not support Jpeg compression argument"},
    {"transparency not offered", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMethod = 2; },
     "Device does not support this scan method"},
    {"method 6", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMethod = 6; },
     "Device does not support this scan method"},
    {"feeder above optical", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.XRes = p.YRes = 1200; },
     "Resolution exceed device's Maxmum resolution"},
    {"feeder above optical, limits lifted", kNoLimit,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.XRes = p.YRes = 1200; }, nullptr},
    {"flatbed above optical, no lift", kNoLimit,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         // The same 1200 dpi and the same feature list pass from the feeder, so the lift must not
         // reach the flatbed.
         p.ScanMethod = 0;
         p.XRes = p.YRes = 1200;
     },
     "Resolution exceed device's Maxmum resolution"},
    {"flatbed second optical resolution", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMethod = 0;
         p.XRes = 1200;
         p.YRes = 600;
         d.bytes[125] = 0x80;
         // Bytes 2 and 3 form the big-endian value 0x04B0, which is 1200. X may then go to 1200
         // although the inquiry words give 600; Y stays at 600.
         d.eat[2] = 0x04;
         d.eat[3] = 0xB0;
     },
     nullptr},
    {"74 dpi with the 75 floor", kMinimum75,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.XRes = p.YRes = 74;
         // The device's own minimum of 50 would admit 74, so the refusal can come only from the
         // floor of 75.
         d.Word(94, 50);
     },
     "Resolution exceed device's Minimum resolution"},
    {"75 dpi with the 75 floor", kMinimum75,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.XRes = p.YRes = 75;
         // The device names 100, yet 75 passes. The floor therefore replaces the device's minimum;
         // the larger of the two is not taken.
         d.Word(94, 100);
     },
     nullptr},
    {"X and Y differ", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.YRes = 200;
         // The default 0x26 allows unequal resolutions, as the 1200 by 600 flatbed row relies on.
         d.bytes[88] = 0;
     },
     "Device does not support X/Y resolution different"},
    {"pixel boundary", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.PixelNum = 2550; },
     "Pixel boundary is error"},
    {"zero boundary byte is no boundary", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.PixelNum = 2551;
         // 2551 leaves 7 when divided by 8, so the default byte would refuse it. A zero must
         // switch the rule off and never be used as a divisor.
         d.bytes[71] = 0;
     },
     nullptr},
    {"fixed bounds leave grey 8 free", kFixedBounds, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.PixelNum = 2551; },
     nullptr},
    {"fixed bounds: line art by 8", kFixedBounds,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         p.ScanMode = 0;
         p.BitsPerPixel = 1;
         // 2556 divides by 4 but leaves 4 when divided by 8, so a boundary of 4 would wrongly let
         // it through.
         p.PixelNum = 2556;
         p.BytesPerLine = 320;
     },
     "Pixel boundary is error"},
    {"duplex line count too large", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         p.ScanMethod = 4;
         // Twice this count is 2 to the power 32, one more than 32 bits can hold. The simplex row
         // passes with the same value.
         p.LineNum = 0x80000000;
     },
     "Line count is too large"},
    {"duplex open length", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         p.ScanMethod = 4;
         // This is larger than the refused count, but it stands for an open length and must be
         // exempt from the limit.
         p.LineNum = 0xFFFFFFFF;
     },
     nullptr},
    {"simplex large line count", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.LineNum = 0x80000000; },
     nullptr},
    {"eject direction 3 needs byte 92 bit 2", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ExtParam0 = 3; },
     "FW not support this direction of paper eject"},
    {"eject direction 3 offered", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         // The low four bits hold 3 and a higher bit is set as well, which must not disturb the
         // direction.
         p.ExtParam0 = 0x13;
         d.bytes[92] = 0x04;
     },
     nullptr},
    {"zero pixels", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) {
         // Zero divides by 8 without remainder, so the boundary rule would not catch it.
         p.PixelNum = 0;
     },
     "Pixel number or bytes per line is zero"},
    {"line art under 8 pixels has no line bytes", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         p.ScanMode = 0;
         p.BitsPerPixel = 1;
         p.PixelNum = 4;
         // The caller's value is not zero, so the refusal must come from the pixel count: 4 pixels
         // at 1 bit make 4 / 8 = 0 whole bytes.
         p.BytesPerLine = 1;
         // With the default boundary of 8, the 4 pixels would already break the boundary rule.
         d.bytes[70] = 1;
     },
     "Pixel number or bytes per line is zero"},
    {"zero bytes per line", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.BytesPerLine = 0; },
     "Pixel number or bytes per line is zero"},
    {"colour filter 3", kNoFeatures, [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ColorFilter = 3; }, nullptr},
    {"colour filter 4 indexes past the gamma store", kNoFeatures,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ColorFilter = 4; }, "Color filter is out of range"},
};

class ScanParameterCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ScanParameterCheck, GivesTheRuleMessage)
{
    const CheckCase& c = GetParam();
    SCANPARAMETER_UNION request = GreyRequest();
    InquiryFixture device;
    c.change(request, device);
    CScanner model(c.features);
    device.Load(model);
    // The model's stored requests, which the check must leave as they are.
    SCANPARAMETER_UNION apBefore, deviceBefore, apAfter, deviceAfter;
    // Taken after Load, so a difference later can only come from the check.
    model.GetAPScanParameter(&apBefore);
    model.GetNewScanParameter(&deviceBefore);
    const char* message = FindScanParameterError(model, request);
    // The message is streamed only when the comparison fails, and then it is not null.
    if (c.message == nullptr)
        EXPECT_EQ(message, nullptr) << message;
    else
        EXPECT_STREQ(message, c.message);
    model.GetAPScanParameter(&apAfter);
    model.GetNewScanParameter(&deviceAfter);
    EXPECT_EQ(std::memcmp(&apBefore, &apAfter, sizeof(apAfter)), 0) << "the check writes nothing into the model";
    EXPECT_EQ(std::memcmp(&deviceBefore, &deviceAfter, sizeof(deviceAfter)), 0)
        << "the check writes nothing into the model";
}

INSTANTIATE_TEST_SUITE_P(Rules, ScanParameterCheck, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "mode 8 unknown" becomes "mode_8_unknown". No index is added, so
                             // two rows must not differ in punctuation alone.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace
