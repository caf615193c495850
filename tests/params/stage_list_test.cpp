// The image-stage lists a model builds at job start: which stages, in which
// order, with which records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "image/chain/image_process_parameters.h"
#include "image/chain/image_process_stage_ids.h"
#include "inquiry_fixture.h"
#include "model/model_family.h"

namespace {

// Reads the stage ids of one list in running order. Index 0 is the main image list, while 2 and 3
// are read for the background. The ids are copied out, so a result does not depend on the model's
// list afterwards.
std::vector<uint32_t> Ids(CScanner& m, uint32_t index)
{
    uint32_t count = 0;
    CImageProcess_InitializeParameter* list = nullptr;
    m.GetImageProcessVariable(index, &count, &list);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(list[i].dwStageId);
    return ids;
}

// The record pointer is untyped, so T must be the type that belongs to the stage at that position.
// Check the ids with an ASSERT first: the bound check here records a failure but does not stop the
// read. The result refers to the list's own record, not to a copy.
template <typename T>
const T& Record(CScanner& m, uint32_t index, uint32_t position)
{
    uint32_t count = 0;
    CImageProcess_InitializeParameter* list = nullptr;
    m.GetImageProcessVariable(index, &count, &list);
    EXPECT_LT(position, count);
    return *static_cast<const T*>(list[position].pParameter);
}

struct Built {
    std::unique_ptr<CScanner> model;
};

// Transforms a request on a fresh model of the class.
std::unique_ptr<CScanner> Transformed(CScanner* (*create)(), const SCANPARAMETER_UNION& a,
                                      const InquiryFixture& device = InquiryFixture())
{
    std::unique_ptr<CScanner> m(create());
    InquiryFixture d = device;
    d.Load(*m);
    m->SetAPScanParameter(&a);
    // The inquiry data and the request must both be in the model by now. The transform also builds
    // the lists, so callers read them straight away without the two Initialize calls that BuildFor
    // makes.
    m->TransformScanParameter(nullptr);
    return m;
}

// Builds the lists for an explicit device request (as a model's transform
// would have left it).
void BuildFor(CScanner& m, const SCANPARAMETER_UNION& d)
{
    // Writing the device request directly skips the transform, so a test can pair any application
    // request with any device request. Values the transform would otherwise set, such as crops or
    // the resize flag, must be set by the caller beforehand.
    m.DeviceParameters() = d;
    m.InitializeImageVariables(nullptr);
    m.InitializeBackgroundVariables(nullptr);
}

TEST(StageLists, Zod50DeliversTheRequestAsIs)
{
    auto m = Transformed(ZOD50::Create, GreyRequest());
    EXPECT_TRUE(Ids(*m, 0).empty());
    EXPECT_TRUE(Ids(*m, 1).empty());
}

TEST(StageLists, Zod50WidensPaddedLines)
{
    SCANPARAMETER_UNION a = GreyRequest();
    a.PixelNum = 2550;
    // The line is 10 bytes longer than its 2550 grey pixels, which is what calls for the width
    // stage.
    a.BytesPerLine = 2560;
    auto m = Transformed(ZOD50::Create, a);
    ASSERT_EQ(Ids(*m, 0), std::vector<uint32_t>{KS_STAGE_MODIFY_WIDTH});
    const auto& w = Record<CImageProcess_Parameter_ModifyWidth>(*m, 0, 0);
    EXPECT_EQ(w.dwSrcBytesPerLine, 2550u);
    EXPECT_EQ(w.dwDstBytesPerLine, 2560u);
    // The background is cut to the device's boundary (8) and scaled back.
    ASSERT_EQ(Ids(*m, 2), std::vector<uint32_t>{KS_STAGE_NEAREST_SCALE});
    const auto& s = Record<CImageProcess_Parameter_Scale>(*m, 2, 0);
    // 2550 / 8 gives 318 whole units, and 318 * 8 = 2544. The source length of 1 shows that the
    // background is a single line.
    EXPECT_EQ(s.dwSrcWidth, 2544u);
    EXPECT_EQ(s.dwDestWidth, 2550u);
    EXPECT_EQ(s.dwSrcLength, 1u);
    EXPECT_EQ(s.dwBitsPerPixel, 8u);
}

TEST(StageLists, ColourBackgroundIsUnpacked)
{
    // Both colour modes must lead to the same background list.
    for (uint32_t mode : {4u, 0x5000004u}) {
        SCANPARAMETER_UNION a = GreyRequest();
        a.ScanMode = mode;
        a.BitsPerPixel = 24;
        a.PixelNum = 2560;  // a multiple of every boundary: no scale stage
        a.BytesPerLine = 3 * a.PixelNum;
        auto m = Transformed(ZOD50::Create, a);
        EXPECT_EQ(Ids(*m, 3), std::vector<uint32_t>{KS_STAGE_BACKGROUND_COLOR_UNPACK}) << std::hex << mode;
    }
}

TEST(StageLists, DriverHalftonePattern)
{
    InquiryFixture device;
    device.Be24(51, 0x001097);
    for (uint8_t dither : {uint8_t(3), uint8_t(6)}) {
        SCANPARAMETER_UNION a = GreyRequest();
        a.ScanMode = 1;
        a.BitsPerPixel = 1;
        a.DitherIndex = dither;
        // 2552 pixels at one bit each take 319 bytes.
        a.BytesPerLine = 319;
        auto m = Transformed(CKA40::Create, a, device);
        if (dither == 3) {
            ASSERT_EQ(Ids(*m, 0), std::vector<uint32_t>{KS_STAGE_G8_TO_HALFTONE});
            // The request counts patterns from 1 and the table from 0, so index 3 selects table 2.
            EXPECT_EQ(Record<CImageProcess_Parameter_G8ToHalftone>(*m, 0, 0).bTableIndex, 2);
        } else {
            EXPECT_TRUE(Ids(*m, 0).empty()) << "index 6 is beyond the five driver patterns";
        }
    }
}

TEST(StageLists, DeviceHalftonePatternNumbers)
{
    CScanner m;
    InquiryFixture device;
    device.Load(m);
    SCANPARAMETER_UNION a = GreyRequest();
    a.ScanMode = 1;
    a.BitsPerPixel = 1;
    a.DitherIndex = 2;
    a.BytesPerLine = 319;
    m.SetAPScanParameter(&a);
    // The device request is grey while the application wants halftone, so the conversion falls to
    // the driver. Here the record carries the pattern number the device lists for index 2, not the
    // index less one as with the driver's own patterns.
    BuildFor(m, GreyRequest());
    ASSERT_EQ(Ids(m, 0), std::vector<uint32_t>{KS_STAGE_G8_TO_HALFTONE});
    EXPECT_EQ(Record<CImageProcess_Parameter_G8ToHalftone>(m, 0, 0).bTableIndex, 2) << "pattern number of index 2";
    a.DitherIndex = 3;  // the device lists two patterns
    m.SetAPScanParameter(&a);
    // Building again on the same model must replace the earlier list; a leftover halftone stage
    // would show up here.
    BuildFor(m, GreyRequest());
    EXPECT_TRUE(Ids(m, 0).empty());
}

TEST(StageLists, LineArtFromGreyUsesThreshold128)
{
    CScanner m;
    InquiryFixture().Load(m);
    SCANPARAMETER_UNION a = GreyRequest();
    a.ScanMode = 0;
    a.BitsPerPixel = 1;
    // A value other than 128 is requested on purpose, to show that the record does not take its
    // threshold from the request.
    a.Threshold = 40;
    a.BytesPerLine = 319;
    m.SetAPScanParameter(&a);
    BuildFor(m, GreyRequest());
    ASSERT_EQ(Ids(m, 0), std::vector<uint32_t>{KS_STAGE_G8_TO_LINEART});
    const auto& r = Record<CImageProcess_Parameter_G8ToLineart>(m, 0, 0);
    EXPECT_EQ(r.bThreshold, 128);
    EXPECT_EQ(r.Pixel, 2552u);
}

// Application and device differ only in bits per sample, 16 against 8, and that difference alone
// must not add a stage.
TEST(StageLists, DepthAloneGetsNoConversion)
{
    CScanner m;
    InquiryFixture().Load(m);
    SCANPARAMETER_UNION a = GreyRequest();
    a.BitsPerPixel = 16;
    a.BytesPerLine = 2 * a.PixelNum;
    m.SetAPScanParameter(&a);
    BuildFor(m, GreyRequest());
    EXPECT_TRUE(Ids(m, 0).empty());
}

TEST(StageLists, ColourToGreyCarriesWeightsAndFilter)
{
    CScanner m;
    InquiryFixture().Load(m);
    SCANPARAMETER_UNION a = GreyRequest();
    a.ScanMode = 0;
    a.BitsPerPixel = 1;
    a.ColorFilter = 2;
    a.BytesPerLine = 319;
    SCANPARAMETER_UNION d = GreyRequest();
    // With colour from the device and line art wanted, the image passes through grey first, and
    // the colour filter travels in the record of that first stage.
    d.ScanMode = 4;
    d.BitsPerPixel = 24;
    m.SetAPScanParameter(&a);
    BuildFor(m, d);
    ASSERT_EQ(Ids(m, 0), (std::vector<uint32_t>{KS_STAGE_C24_TO_G8, KS_STAGE_G8_TO_LINEART}));
    const auto& g = Record<CImageProcess_Parameter_ColorToGray>(m, 0, 0);
    // The three weights add up to 1, so a neutral pixel keeps its brightness.
    EXPECT_DOUBLE_EQ(g.CofficientR, 0.212671);
    EXPECT_DOUBLE_EQ(g.CofficientG, 0.71516);
    EXPECT_DOUBLE_EQ(g.CofficientB, 0.072169);
    EXPECT_EQ(g.ColorFilter, 2);
    // Colour to 16-bit grey is one direct stage, not a conversion to 8 bits followed by a
    // widening.
    a.ScanMode = 2;
    a.BitsPerPixel = 16;
    a.BytesPerLine = 2 * a.PixelNum;
    m.SetAPScanParameter(&a);
    BuildFor(m, d);
    EXPECT_EQ(Ids(m, 0), std::vector<uint32_t>{KS_STAGE_C24_TO_G16});
}

TEST(StageLists, OneBitCutIsInBytes)
{
    CScanner m;
    InquiryFixture().Load(m);
    SCANPARAMETER_UNION a = GreyRequest();
    a.ScanMode = 0;
    a.BitsPerPixel = 1;
    a.PixelNum = 2536;
    a.BytesPerLine = 317;
    SCANPARAMETER_UNION d = a;
    d.PixelNum = 2560;
    m.SetAPScanParameter(&a);
    // The crops are given in pixels and account for the whole surplus: 2560 - 16 - 8 = 2536.
    m.LeftCrop() = 16;
    m.RightCrop() = 8;
    BuildFor(m, d);
    ASSERT_EQ(Ids(m, 0), std::vector<uint32_t>{KS_STAGE_CUT_IMAGE});
    const auto& c = Record<CImageProcess_Parameter_CutImage>(m, 0, 0);
    // At one bit per pixel everything is divided by 8: 2560 becomes 320, 16 becomes 2 and 8
    // becomes 1. The remaining 320 - 2 - 1 = 317 bytes match the requested line.
    EXPECT_EQ(c.Pixel, 320u);
    EXPECT_EQ(c.dwCutLeft, 2u);
    EXPECT_EQ(c.dwCutRight, 1u);
    EXPECT_EQ(c.blColor, 0);
}

TEST(StageLists, OpenLengthScalesByRatio)
{
    CScanner m;
    InquiryFixture().Load(m);
    SCANPARAMETER_UNION a = GreyRequest();
    a.XRes = a.YRes = 200;
    a.PixelNum = 1704;
    a.BytesPerLine = 1704;
    a.LineNum = 0xFFFFFFFF;
    SCANPARAMETER_UNION d = GreyRequest();
    d.LineNum = 0xFFFFFFFF;
    m.SetAPScanParameter(&a);
    // Set by hand because BuildFor runs no transform that would ask for scaling.
    m.ResizeFlag() = 1;
    m.DeviceLineCount() = 0xFFFFFFFF;
    BuildFor(m, d);
    ASSERT_EQ(Ids(m, 0), std::vector<uint32_t>{KS_STAGE_BILINEAR_SCALE});
    const auto& s = Record<CImageProcess_Parameter_Scale>(m, 0, 0);
    // With no line count on either side a target length cannot be given, so the vertical scale is
    // the ratio of the resolutions, 200 to 300. The widths are known and stay absolute.
    EXPECT_EQ(s.dwYRateFraction[0], 200u);
    EXPECT_EQ(s.dwYRateFraction[1], 300u);
    EXPECT_EQ(s.blUseYRateFraction, 1);
    EXPECT_EQ(s.dwSrcWidth, 2552u);
    EXPECT_EQ(s.dwDestWidth, 1704u);
}

TEST(StageLists, ResolutionChangeOfAModelScales)
{
    InquiryFixture device;
    device.Be24(51, 0x001097);
    SCANPARAMETER_UNION a = GreyRequest();
    a.XRes = a.YRes = 150;
    a.Width = 2550;
    a.PixelNum = 1272;
    a.BytesPerLine = 1272;
    a.LineNum = 1754;
    auto m = Transformed(CKA20::Create, a, device);
    ASSERT_EQ(Ids(*m, 0), std::vector<uint32_t>{KS_STAGE_BILINEAR_SCALE});
    const auto& s = Record<CImageProcess_Parameter_Scale>(*m, 0, 0);
    // The source size fits a 200 dpi scan: 2550 * 200 / 300 = 1700, raised to 1704 as a multiple
    // of 8, and 1754 * 200 / 150 gives 2338 whole lines. Both lengths are known, so the ratio is
    // not used.
    EXPECT_EQ(s.dwSrcWidth, 1704u);
    EXPECT_EQ(s.dwDestWidth, 1272u);
    EXPECT_EQ(s.dwSrcLength, 2338u);
    EXPECT_EQ(s.dwDestLength, 1754u);
    EXPECT_EQ(s.blUseYRateFraction, 0);
}

TEST(StageLists, InfraredModelsConvertAndCopyTheScale)
{
    SCANPARAMETER_UNION a = GreyRequest();
    a.ScanMode = 0x8000002;
    a.XRes = a.YRes = 200;
    a.Width = 2550;
    a.PixelNum = 1700;
    a.BytesPerLine = 1700;
    a.LineNum = 2338;
    auto m = Transformed(CKA30::Create, a);
    // Scaling comes before the grey conversion, so the main scale record works on 24-bit pixels.
    ASSERT_EQ(Ids(*m, 0), (std::vector<uint32_t>{KS_STAGE_BILINEAR_SCALE, KS_STAGE_C24_TO_G8}));
    uint32_t count = 0;
    CImageProcess_InitializeParameter* list = nullptr;
    m->GetIRUVImageProcessVariable(&count, &list);
    // The infrared image needs the same scaling but no colour conversion, so its list holds one
    // stage.
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].dwStageId, uint32_t(KS_STAGE_BILINEAR_SCALE));
    const auto* third = static_cast<const CImageProcess_Parameter_Scale*>(list[0].pParameter);
    const auto& main = Record<CImageProcess_Parameter_Scale>(*m, 0, 0);
    // The copies must be separate because they differ in depth, 8 against 24 bits; a shared record
    // would be wrong for one of the two images.
    EXPECT_NE(third, &main) << "the third list has its own copy";
    EXPECT_EQ(third->dwBitsPerPixel, 8u);
    EXPECT_EQ(main.dwBitsPerPixel, 24u);
    EXPECT_EQ(third->dwSrcWidth, main.dwSrcWidth);
}

TEST(StageLists, InfraredModelDiffusionFromGrey)
{
    SCANPARAMETER_UNION a = GreyRequest();
    a.ScanMode = 5;
    a.BitsPerPixel = 1;
    a.BytesPerLine = 319;
    auto m = Transformed(CKA30::Create, a);
    // A single stage that starts from 8-bit grey shows that no colour conversion is needed for
    // this mode, unlike the infrared request on the same model.
    EXPECT_EQ(Ids(*m, 0), std::vector<uint32_t>{KS_STAGE_G8_TO_ERROR_DIFFUSION});
}

}  // namespace
