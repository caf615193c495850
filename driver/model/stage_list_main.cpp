// The main stage list of the model base: cut, scale, format conversion and
// width, turning the device's lines back into the application's request.
#include <cstring>

#include "model/scanner.h"
#include "model/stage_list_append.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kOpenLength = 0xFFFFFFFF;
constexpr uint32_t kYcc422 = 0x1000004;
constexpr uint16_t kQ9YccCompression = 0x0102;

// Holds references to the scanner's two parameter sets, so it is meant to live only as long as the
// build that created it.
struct MainInputs {
    const SCANPARAMETER_UNION& a;
    const SCANPARAMETER_UNION& d;
    uint32_t s;   // device mode (without its high byte with device JPEG)
    uint8_t b;    // device bits per pixel
};

// Adds nothing when no edge is to be cut. One-bit lines are cut in whole bytes, so the width and
// both side crops are divided by eight: 2560 pixels with a left crop of 16 become 320 and 2. A
// crop that is no multiple of eight is rounded down. The top crop counts lines and is never
// divided.
void AppendCut(KsStageList& list, KsStageRecords& r, const MainInputs& in, uint32_t left, uint32_t right,
               uint32_t top)
{
    if (left == 0 && right == 0 && top == 0)
        return;
    const bool oneBit = in.b == 1;
    r.cut.Pixel = oneBit ? in.d.PixelNum / 8 : in.d.PixelNum;
    r.cut.blColor = in.s == KS_SCANMODE_COLOR ? 1 : 0;
    r.cut.blDelayCutTop = 0;
    r.cut.dwCutLeft = oneBit ? left / 8 : left;
    r.cut.dwCutRight = oneBit ? right / 8 : right;
    r.cut.dwCutTop = top;
    AppendStage(list, KS_STAGE_CUT_IMAGE, &r.cut);
}

// Takes 24-bit colour lines as input. The tests run from the most specific target to the general
// one: a colour or 24-bit request needs nothing, grey 16 and the 12-bit YCC format each have a
// direct stage, and the rest goes through grey 8, with a one-bit step behind it where the request
// asks for one.
void AppendColourToRequest(KsStageList& list, KsStageRecords& r, const MainInputs& in, bool driverHalftone,
                           const KsHalftonePatterns& patterns, const double* ycc)
{
    const SCANPARAMETER_UNION& a = in.a;
    if (a.ScanMode == KS_SCANMODE_COLOR || a.BitsPerPixel == 24)
        return;
    if (a.ScanMode == KS_SCANMODE_GRAY && a.BitsPerPixel == 16) {
        FillColorToGray(r.c24ToG16, a);
        AppendStage(list, KS_STAGE_C24_TO_G16, &r.c24ToG16);
        return;
    }
    if (a.Compression == kQ9YccCompression && a.BitsPerPixel == 12) {
        r.c24ToQ9YCC.Pixel = a.PixelNum;
        r.c24ToQ9YCC.fYCCRPart = ycc[0];
        r.c24ToQ9YCC.fYCCGPart = ycc[1];
        r.c24ToQ9YCC.fYCCBPart = ycc[2];
        AppendStage(list, KS_STAGE_C24_TO_Q9YCC, &r.c24ToQ9YCC);
        return;
    }
    FillColorToGray(r.c24ToG8, a);
    AppendStage(list, KS_STAGE_C24_TO_G8, &r.c24ToG8);
    AppendOneBitStage(list, r, a, a.ScanMode, driverHalftone, patterns, true);
}

}  // namespace

// The order of the steps matters, because each record is sized for what the stage before it puts
// out: cropping works in device pixels, scaling brings the lines to the request's width, and
// conversion and width change rely on that width. Only the list is cleared here; the records keep
// old values, so each stage must set the fields it needs.
void CScanner::BuildMainStageList(void* deviceRecord)
{
    auto* item = static_cast<CScannerManagerScannerItem*>(deviceRecord);
    KsStageRecords& r = reinterpret_cast<KsStageParameterBlock*>(m_pStageParameters)->main;
    KsStageList& list = m_MainStages;
    ClearStageList(list);
    const SCANPARAMETER_UNION& a = m_APScanParameter;
    const SCANPARAMETER_UNION& d = m_NewScanParameter;
    // With device JPEG the high byte only tells how the data travelled, so 0x3000004 is treated as
    // mode 4 in all comparisons below.
    const uint32_t s = GetFeature(KS_FEATURE_DEVICE_JPEG) ? (d.ScanMode & KS_SCANMODE_MODE_MASK) : d.ScanMode;
    const MainInputs in{a, d, s, d.BitsPerPixel};
    const bool driverHalftone = GetFeature(KS_FEATURE_DRIVER_HALFTONE);
    const KsHalftonePatterns patterns = DeviceHalftonePatterns(m_Inquiry.byData, m_dwInquiryLength);
    double ycc[3];
    YccWeights(item, ycc);

    AppendCut(list, r, in, m_dwLeftCrop, m_dwRightCrop, m_dwTopCrop);
    if (m_byResize) {
        CImageProcess_Parameter_Scale& sc = r.scale;
        // The cut stage has already run at this point, so the source width is the device width
        // without both side crops.
        sc.dwSrcWidth = d.PixelNum - m_dwLeftCrop - m_dwRightCrop;
        sc.dwDestWidth = a.PixelNum;
        sc.dwBitsPerPixel = in.b;
        // With an open length no line count exists yet, so the height is given as a ratio of
        // resolutions, for instance 200 to 300. Otherwise the source length is the device's line
        // count without the added lines.
        if (m_dwDeviceLineCount == kOpenLength) {
            sc.dwYRateFraction[0] = a.YRes;
            sc.dwYRateFraction[1] = d.YRes;
            sc.blUseYRateFraction = 1;
        } else {
            sc.dwSrcLength = m_dwDeviceLineCount - m_dwAddedLines;
            sc.dwDestLength = a.LineNum;
            sc.blUseYRateFraction = 0;
        }
        AppendStage(list, ScaleStageId(s, GetQualityMode()), &sc);
    }
    if (a.ScanMode != s && a.BitsPerPixel != in.b) {
        bool colour24 = s == KS_SCANMODE_COLOR && in.b == 24;
        // YCC 4:2:2 lines are first turned into 24-bit colour and then treated like colour from
        // the device. For a colour request AppendColourToRequest adds nothing more, so this stage
        // is the whole conversion.
        if (s == kYcc422 && in.b == 16) {
            r.ycc422.Pixel = a.PixelNum;
            r.ycc422.fYCCRPart = ycc[0];
            r.ycc422.fYCCGPart = ycc[1];
            r.ycc422.fYCCBPart = ycc[2];
            r.ycc422.blApplyGamma = 0;
            std::memset(r.ycc422.bGammaTable, 0, sizeof(r.ycc422.bGammaTable));
            AppendStage(list, KS_STAGE_TOLVA_YCC422_TO_C24, &r.ycc422);
            colour24 = true;
        }
        if (colour24)
            AppendColourToRequest(list, r, in, driverHalftone, patterns, ycc);
        else if (s == KS_SCANMODE_GRAY && in.b == 8)
            AppendOneBitStage(list, r, a, a.ScanMode, driverHalftone, patterns, true);
    }
    // Compares the packed line with the line length the application asked for. At 24 bits, 1001
    // pixels make 3003 bytes; a BytesPerLine of 3004 then adds this stage, with zero as the
    // padding value.
    const uint32_t appWidth = a.PixelNum * a.BitsPerPixel / 8;
    if (a.BytesPerLine != appWidth) {
        r.width.dwSrcBytesPerLine = appWidth;
        r.width.dwDstBytesPerLine = a.BytesPerLine;
        r.width.bPaddingValue = 0;
        AppendStage(list, KS_STAGE_MODIFY_WIDTH, &r.width);
    }
}
