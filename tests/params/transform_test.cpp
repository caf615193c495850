// The job-start transforms: the base transform of the ZOD50 branch and the
// model transform of the other classes, as tables of requests and the
// device request each must become.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "inquiry_fixture.h"
#include "log/driver_log.h"
#include "model/model_family.h"

namespace {

// Runs a scan request through a model's job-start transform and compares the outcome with the
// values the device should be sent. Each table row names a model and edits a default grey request
// and, where needed, the inquiry bytes. The test loads the inquiry into the model, hands over the
// request, transforms it and passes the result to the row's check. A separate test at the end does
// the same under a log configuration on disk, which is put back afterwards.
struct TransformCase {
    const char* name;
    CScanner* (*create)();
    // Gets the inquiry bytes as well as the request, because some results depend on what the
    // device reports. It runs before either of them reaches the model.
    std::function<void(SCANPARAMETER_UNION&, InquiryFixture&)> change;
    // Gets the model too, since crops, added lines and the resize flag are read from it and not
    // from the device request.
    std::function<void(const SCANPARAMETER_UNION& d, CScanner& m)> expect;
};

// Rows set only what differs from GreyRequest, which is 8-bit grey at 300 dpi with 2552 pixels and
// 3508 lines. An expected value that its row never sets, such as a Length of 3508, comes from
// there.
const TransformCase kCases[] = {
    {"base aligns lines to the boundary", ZOD50::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) { p.LineNum = 1001; d.bytes[113] = 4; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         // With a boundary of 4, 1001 goes up to 251 * 4 = 1004. The model reports the 3 extra
         // lines separately, and Length stays as requested.
         EXPECT_EQ(d.LineNum, 1004u);
         EXPECT_EQ(m.AddedLines(), 3u);
         EXPECT_EQ(d.Length, 3508u);
     }},
    {"base with a zero boundary byte", ZOD50::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) { p.LineNum = 1001; d.bytes[113] = 0; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         // A boundary of 0 means no alignment, so the transform must not divide by it.
         EXPECT_EQ(d.LineNum, 1001u);
         EXPECT_EQ(m.AddedLines(), 0u);
     }},
    {"base keeps an open page open", ZOD50::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) { p.LineNum = p.Length = 0xFFFFFFFF; d.bytes[113] = 4; },
     [](const SCANPARAMETER_UNION& d, CScanner&) {
         EXPECT_EQ(d.LineNum, 0xFFFFFFFFu);
         EXPECT_EQ(d.Length, 0xFFFFFFFFu);
     }},
    {"base does not wrap an open line count", ZOD50::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) { p.LineNum = 0xFFFFFFFF; d.bytes[113] = 4; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         // Rounding 0xFFFFFFFF up to a multiple of 4 would wrap to 0 in 32 bits and report 1 added
         // line. Only the line count is open here; Length is still 3508.
         EXPECT_EQ(d.LineNum, 0xFFFFFFFFu);
         EXPECT_EQ(m.AddedLines(), 0u);
     }},
    {"background lines for YCC", ZOD50::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 0x1000004; p.BitsPerPixel = 16; },
     [](const SCANPARAMETER_UNION& d, CScanner&) { EXPECT_EQ(d.byBackgroundLines, 2); }},
    {"no background lines for JPEG", ZOD50::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 0x5000004; p.BitsPerPixel = 24; },
     [](const SCANPARAMETER_UNION& d, CScanner&) { EXPECT_EQ(d.byBackgroundLines, 0); }},
    {"one background line for raw colour", ZOD50::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 4; p.BitsPerPixel = 24; },
     [](const SCANPARAMETER_UNION& d, CScanner&) { EXPECT_EQ(d.byBackgroundLines, 1); }},
    {"background lines capped at 100", ZOD50::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.byBackgroundLines = 150; },
     [](const SCANPARAMETER_UNION& d, CScanner&) { EXPECT_EQ(d.byBackgroundLines, 100); }},
    {"ZOD50 keeps the request", ZOD50::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 1; p.BitsPerPixel = 1; p.XRes = p.YRes = 150; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         EXPECT_EQ(d.ScanMode, 1u);
         EXPECT_EQ(d.XRes, 150);
         EXPECT_EQ(m.ResizeFlag(), 0);
     }},
    {"driver halftone scans grey", CKA40::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         d.Be24(51, 0x001097);  // no grey JPEG, which would come next
         p.ScanMode = 1; p.BitsPerPixel = 1; p.DitherIndex = 3; p.BytesPerLine = 319; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         // One bit per pixel becomes eight, so the line grows from 319 to 319 * 8 = 2552 bytes.
         // The dither index drops to 0 because the device now delivers plain grey.
         EXPECT_EQ(d.ScanMode, 2u);
         EXPECT_EQ(d.BitsPerPixel, 8);
         EXPECT_EQ(d.DitherIndex, 0);
         EXPECT_EQ(d.BytesPerLine, 2552u);
         EXPECT_EQ(m.ResizeFlag(), 0);
     }},
    {"device JPEG for colour", CKA20::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 4; p.BitsPerPixel = 24; p.BytesPerLine = 7656; },
     [](const SCANPARAMETER_UNION& d, CScanner&) {
         // The switch to JPEG shows in two places that have to agree: the high bits added to mode
         // 4, and the compression code.
         EXPECT_EQ(d.ScanMode, 0x4000004u);
         EXPECT_EQ(d.BitsPerPixel, 24);
         EXPECT_EQ(d.Compression, 0x84);
     }},
    {"device JPEG of the CKA60 kind", CKA60::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 4; p.BitsPerPixel = 24; },
     [](const SCANPARAMETER_UNION& d, CScanner&) { EXPECT_EQ(d.ScanMode, 0x5000004u); }},
    {"device JPEG for grey", CKA20::Create, [](SCANPARAMETER_UNION&, InquiryFixture&) {},
     [](const SCANPARAMETER_UNION& d, CScanner&) {
         EXPECT_EQ(d.ScanMode, 0x6000002u);
         EXPECT_EQ(d.Compression, 0x84);
     }},
    {"no device JPEG without the ability", CKA20::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) { p.ScanMode = 4; p.BitsPerPixel = 24; d.Be24(51, 0x0397); },
     [](const SCANPARAMETER_UNION& d, CScanner&) { EXPECT_EQ(d.ScanMode, 4u); }},
    {"CKE10 never switches to JPEG", CKE10::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 4; p.BitsPerPixel = 24; },
     [](const SCANPARAMETER_UNION& d, CScanner&) { EXPECT_EQ(d.ScanMode, 4u); }},
    {"pixel alignment adds a right crop", CKA20::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         d.Be24(51, 0x001097);  // no grey JPEG
         d.bytes[71] = 16;
         p.Width = 2551; p.PixelNum = 2551; p.BytesPerLine = 2551; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         // 2551 goes up to 160 * 16 = 2560, and the 9 surplus pixels are reported as a right crop.
         // Cropping alone does not set the resize flag.
         EXPECT_EQ(d.PixelNum, 2560u);
         EXPECT_EQ(d.BytesPerLine, 2560u);
         EXPECT_EQ(m.RightCrop(), 9u);
         EXPECT_EQ(m.LeftCrop(), 0u);
         EXPECT_EQ(m.ResizeFlag(), 0);
     }},
    {"extra width to the left on the feeder", CKD20::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         d.Be24(51, 0x001097);
         d.bytes[71] = 16;
         p.Width = 2551; p.PixelNum = 2551; },
     [](const SCANPARAMETER_UNION&, CScanner& m) {
         // The same 9 surplus pixels as in the CKA20 row, but on this model they lie to the left
         // of the page.
         EXPECT_EQ(m.LeftCrop(), 9u);
         EXPECT_EQ(m.RightCrop(), 0u);
     }},
    {"CKA11 rounds the width down", CKA11::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         d.bytes[71] = 16;
         p.XRes = p.YRes = 200; p.Width = 2551; p.PixelNum = 1700; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         // The 200 dpi request is scanned at 300, so the pixel count is derived from Width and not
         // from the 1700 pixels asked for.
         EXPECT_EQ(d.XRes, 300);
         EXPECT_EQ(d.PixelNum, 2544u);  // 2551 / 16 * 16
         EXPECT_EQ(m.ResizeFlag(), 1);
         EXPECT_EQ(d.LineNum, 3508u);   // 300 x 3508 / 300
     }},
    {"rule 1 at 150 dpi", CKA20::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         d.Be24(51, 0x001097);
         p.XRes = p.YRes = 150; p.Width = 2550; p.PixelNum = 1275; p.LineNum = 1754; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         // 150 dpi is raised to 200, and the resize flag records that the image no longer has the
         // requested size. Width 2550 at 200 dpi gives 2550 * 200 / 300 = 1700 pixels before
         // alignment.
         EXPECT_EQ(d.XRes, 200);
         EXPECT_EQ(d.YRes, 200);
         EXPECT_EQ(m.ResizeFlag(), 1);
         EXPECT_EQ(d.PixelNum, 1704u);  // ceil(1700 / 8) * 8
         // Taken from Length, not from the requested 1754 lines; 2338.67 is cut to 2338.
         EXPECT_EQ(d.LineNum, 2338u);   // 200 x 3508 / 300
     }},
    {"rule 1 keeps 200 dpi", CKA20::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         d.Be24(51, 0x001097);
         p.XRes = p.YRes = 200; p.Width = 2552; p.PixelNum = 1704; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         EXPECT_EQ(d.XRes, 200);
         EXPECT_EQ(m.ResizeFlag(), 0);
     }},
    {"open length survives a resolution change", CKA20::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture& d) {
         d.Be24(51, 0x001097);
         p.XRes = p.YRes = 150; p.PixelNum = 1280; p.LineNum = 0xFFFFFFFF; },
     [](const SCANPARAMETER_UNION& d, CScanner& m) {
         // Length is still 3508, so a count derived from it would be 2338 at 200 dpi. The open
         // marker in LineNum has to win over that.
         EXPECT_EQ(m.DeviceLineCount(), 0xFFFFFFFFu);
         EXPECT_EQ(d.LineNum, 0xFFFFFFFFu);
     }},
    {"infrared scans as colour with infrared", CKA30::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 6; },
     [](const SCANPARAMETER_UNION& d, CScanner&) {
         // Mode 6 turns into mode 4 plus a high flag, and the line is sized for three bytes per
         // pixel although the request was grey.
         EXPECT_EQ(d.ScanMode, 0x8000004u);
         EXPECT_EQ(d.BitsPerPixel, 24);
         EXPECT_EQ(d.BytesPerLine, 2552u * 3);
     }},
    {"UV+IR scans as colour with both", CKB20::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 0x9000006; },
     [](const SCANPARAMETER_UNION& d, CScanner&) { EXPECT_EQ(d.ScanMode, 0xA000004u); }},
    {"driver error diffusion on CKA30", CKA30::Create,
     [](SCANPARAMETER_UNION& p, InquiryFixture&) { p.ScanMode = 5; p.BitsPerPixel = 1; p.BytesPerLine = 319; },
     [](const SCANPARAMETER_UNION& d, CScanner&) {
         // The inquiry is left as it is here, unlike in the CKA40 row, and the result is still
         // plain grey rather than grey JPEG.
         EXPECT_EQ(d.ScanMode, 2u);
         EXPECT_EQ(d.BitsPerPixel, 8);
     }},
};

class Transform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(Transform, BuildsTheDeviceRequest)
{
    const TransformCase& c = GetParam();
    SCANPARAMETER_UNION request = GreyRequest();
    InquiryFixture device;
    // Must come before Load, or the model would not see the inquiry bytes the row has changed.
    c.change(request, device);
    std::unique_ptr<CScanner> model(c.create());
    device.Load(*model);
    model->SetAPScanParameter(&request);
    // Needs both the inquiry and the request in the model, since it derives the device request
    // from the two.
    model->TransformScanParameter(nullptr);
    SCANPARAMETER_UNION d;
    model->GetNewScanParameter(&d);
    c.expect(d, *model);
    SCANPARAMETER_UNION a;
    model->GetAPScanParameter(&a);
    // The model keeps the application's request apart from the device's. Comparing all bytes
    // catches a transform that writes into the wrong one, even in a field no row checks.
    EXPECT_EQ(std::memcmp(&a, &request, sizeof(a)), 0) << "the application request is not touched";
}

INSTANTIATE_TEST_SUITE_P(Requests, Transform, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TransformCase>& info) {
                             std::string name = info.param.name;
                             // Test names may hold only letters, digits and underscores, so "UV+IR
                             // scans" becomes "UV_IR_scans". Two rows must not become equal by
                             // this, as names have to be unique.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The log configuration can ask for the device's raw data instead of its
// JPEG transfer.
// Keeps a log configuration that was there before the test and puts it back.
class SavedDebugConf {
public:
    // A file that cannot be opened counts as absent, and the destructor then only removes what the
    // test wrote.
    explicit SavedDebugConf(const std::string& path) : m_path(path)
    {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
                m_text.append(buffer, n);
            std::fclose(f);
            m_had = true;
        }
    }
    // Also runs when an assertion leaves the test early. The test's file is removed first, then
    // the saved bytes are written to a new one.
    ~SavedDebugConf()
    {
        ::unlink(m_path.c_str());
        if (!m_had)
            return;
        if (FILE* f = std::fopen(m_path.c_str(), "wb")) {
            std::fwrite(m_text.data(), 1, m_text.size(), f);
            std::fclose(f);
            ::chmod(m_path.c_str(), 0600);
        }
    }

private:
    std::string m_path;
    std::string m_text;
    // Tells an existing empty file, which has to come back, from no file at all; m_text is empty
    // in both cases.
    bool m_had = false;
};

// The log configuration can ask for the device's raw data instead of its
// JPEG transfer (the last line with the key counts).
TEST(TransformRealRaw, ConfigurationKeepsColour)
{
    const std::string dir = "/tmp/DrvLog";
    const std::string path = dir + "/Debug.conf";
    ::mkdir(dir.c_str(), 0700);
    // Has to be constructed before the file is overwritten below, or it would save the test's own
    // text.
    SavedDebugConf saved(path);
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The two lines contradict each other on purpose: if the first one counted, the colour
        // request would switch to JPEG. The file is closed before the model is created, so the
        // whole text is on disk by then.
        std::fputs("LLDScanRealRaw 0\nLLDScanRealRaw 1\n", f);
        std::fclose(f);
        ::chmod(path.c_str(), 0600);
    }
    SCANPARAMETER_UNION request = GreyRequest();
    request.ScanMode = 4;
    request.BitsPerPixel = 24;
    InquiryFixture device;
    std::unique_ptr<CScanner> model(CKA20::Create());
    device.Load(*model);
    model->SetAPScanParameter(&request);
    model->TransformScanParameter(nullptr);
    SCANPARAMETER_UNION d;
    model->GetNewScanParameter(&d);
    // Without the configuration the same request on CKA20 becomes mode 0x4000004 with compression
    // 0x84, as the table above expects.
    EXPECT_EQ(d.ScanMode, 4u);
    EXPECT_EQ(d.Compression, 0);
}

}  // namespace
