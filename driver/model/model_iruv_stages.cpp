// Stage lists of the models: the infrared/ultraviolet classes build their
// own main, third and background lists; every other class uses the base.
#include "model/model_family.h"
#include "model/stage_list_append.h"

namespace {

// A device line count of this value gives no usable length, so scaling falls back on the ratio of
// the resolutions.
constexpr uint32_t kOpenLength = 0xFFFFFFFF;

// Colour scans carrying infrared or ultraviolet, and the grey form of each.
struct ChannelConversion {
    uint32_t device;
    uint32_t application;
};
// Both values of a pair must match exactly. 0xA000004 to 0xA000002 gets a colour to grey stage,
// while 0xA000004 to 0x8000002 gets none.
const ChannelConversion kChannelToGrey[] = {
    {0xA000004, 0xA000002},
    {0x8000004, 0x8000002},
};

uint32_t IRUVBackgroundMode(uint32_t mode)
{
    // An infrared or ultraviolet background is handled as grey. Other modes keep just their masked
    // mode bits.
    const uint32_t low = mode & KS_SCANMODE_MODE_MASK;
    return (low == KS_SCANMODE_INFRARED || low == KS_SCANMODE_ULTRAVIOLET) ? KS_SCANMODE_GRAY : low;
}

bool ContinuousWithoutPageMode(uint16_t ctrlMode)
{
    // True for 0x4 and false for 0x5: bit 0 cancels what bit 2 asks for.
    return (ctrlMode & 0x4) != 0 && (ctrlMode & 0x1) == 0;
}

}  // namespace

void CModelScanner::InitializeImageVariables(void* deviceRecord)
{
    if (m_Traits.infraredUltraviolet)
        BuildIRUVStageLists(deviceRecord);
    else
        CScanner::InitializeImageVariables(deviceRecord);
}

void CModelScanner::InitializeBackgroundVariables(void* deviceRecord)
{
    if (m_Traits.infraredUltraviolet)
        BuildIRUVBackgroundList(deviceRecord);
    else
        CScanner::InitializeBackgroundVariables(deviceRecord);
}

void CModelScanner::BuildIRUVStageLists(void*)
{
    auto* block = reinterpret_cast<KsStageParameterBlock*>(m_pStageParameters);
    KsStageRecords& r = block->main;
    // Both lists are filled from empty, and the order of the appends is the order of the stages:
    // scale, convert, then fit the line width. The later stages therefore use the application's
    // pixel count.
    ClearStageList(m_MainStages);
    ClearStageList(m_IRUVStages);
    const SCANPARAMETER_UNION& a = m_APScanParameter;
    const SCANPARAMETER_UNION& d = m_NewScanParameter;
    if (m_byResize) {
        CImageProcess_Parameter_Scale& sc = r.scale;
        sc.dwSrcWidth = d.PixelNum;
        sc.dwDestWidth = a.PixelNum;
        sc.dwBitsPerPixel = d.BitsPerPixel;
        // Without a fixed page length there are no source and destination lengths to compare, so
        // the vertical scale is given as application over device resolution, for example 200 over
        // 300.
        if (m_dwDeviceLineCount == kOpenLength || ContinuousWithoutPageMode(d.CtrlMode)) {
            sc.dwYRateFraction[0] = a.YRes;
            sc.dwYRateFraction[1] = d.YRes;
            sc.blUseYRateFraction = 1;
        } else {
            // The added lines are not part of the page and must not count in the scale: 3320
            // device lines with 20 added give a source length of 3300.
            sc.dwSrcLength = m_dwDeviceLineCount - m_dwAddedLines;
            sc.dwDestLength = a.LineNum;
            sc.blUseYRateFraction = 0;
        }
        const uint32_t id = ScaleStageId(d.ScanMode, GetQualityMode());
        AppendStage(m_MainStages, id, &sc);
        // The infrared/ultraviolet plane is scaled with the same geometry but always at 8 bits per
        // pixel. It has its own record, so the main image keeps its depth. Scaling is the one
        // stage this list gets here.
        block->iruv.scale = sc;
        block->iruv.scale.dwBitsPerPixel = 8;
        AppendStage(m_IRUVStages, id, &block->iruv.scale);
    }
    if (a.ScanMode != d.ScanMode) {
        for (const ChannelConversion& c : kChannelToGrey) {
            if (c.device == d.ScanMode && c.application == a.ScanMode) {
                FillColorToGray(r.c24ToG8, a);
                AppendStage(m_MainStages, KS_STAGE_C24_TO_G8, &r.c24ToG8);
            }
        }
        // Tests the device mode alone, so any application mode that differs from grey, other than
        // error diffusion, ends in the one-bit step.
        if (d.ScanMode == KS_SCANMODE_GRAY) {
            if (a.ScanMode == KS_SCANMODE_ERROR_DIFFUSION) {
                r.diffusion.Pixel = a.PixelNum;
                AppendStage(m_MainStages, KS_STAGE_G8_TO_ERROR_DIFFUSION, &r.diffusion);
            } else {
                // The one-bit step without its depth test: these classes
                // deliver one bit from grey whatever depth was asked.
                SCANPARAMETER_UNION oneBit = a;
                // The depth is changed in a copy, which leaves m_APScanParameter as the
                // application set it.
                oneBit.BitsPerPixel = 1;
                const KsHalftonePatterns patterns = DeviceHalftonePatterns(m_Inquiry.byData, m_dwInquiryLength);
                AppendOneBitStage(m_MainStages, r, oneBit, a.ScanMode, GetFeature(KS_FEATURE_DRIVER_HALFTONE),
                                  patterns, false);
            }
        }
    }
    const uint32_t appWidth = a.PixelNum * a.BitsPerPixel / 8;
    // Comes last because it works on finished lines: 1001 pixels at 8 bits make 1001 bytes, and
    // with BytesPerLine at 1004 a stage is added to go from one to the other, with 0 as the
    // padding value.
    if (a.BytesPerLine != appWidth) {
        r.width.dwSrcBytesPerLine = appWidth;
        r.width.dwDstBytesPerLine = a.BytesPerLine;
        r.width.bPaddingValue = 0;
        AppendStage(m_MainStages, KS_STAGE_MODIFY_WIDTH, &r.width);
    }
}

void CModelScanner::BuildIRUVBackgroundList(void* deviceRecord)
{
    KsStageRecords& r = reinterpret_cast<KsStageParameterBlock*>(m_pStageParameters)->background;
    ClearStageList(m_BackgroundStages);
    const SCANPARAMETER_UNION& a = m_APScanParameter;
    const SCANPARAMETER_UNION& d = m_NewScanParameter;
    const uint32_t width = BackgroundWidth(deviceRecord);
    // Only the width is scaled; source and destination lengths are both the number of background
    // lines.
    if (width != a.PixelNum) {
        r.scale.dwSrcWidth = width;
        r.scale.dwSrcLength = d.byBackgroundLines;
        r.scale.dwDestWidth = a.PixelNum;
        r.scale.dwDestLength = d.byBackgroundLines;
        r.scale.blUseYRateFraction = 0;
        r.scale.dwBitsPerPixel = d.BitsPerPixel;
        AppendStage(m_BackgroundStages, KS_STAGE_NEAREST_SCALE, &r.scale);
    }
    const uint32_t dn = IRUVBackgroundMode(d.ScanMode);
    const uint32_t an = IRUVBackgroundMode(a.ScanMode);
    // No conversion is added when either the mode or the depth already agrees. An 8-bit infrared
    // background for an 8-bit grey image agrees in both.
    if (dn == an || d.BitsPerPixel == a.BitsPerPixel)
        return;
    if (dn == KS_SCANMODE_COLOR && d.BitsPerPixel == 24 && an == KS_SCANMODE_GRAY && a.BitsPerPixel == 8) {
        FillColorToGray(r.c24ToG8, a);
        AppendStage(m_BackgroundStages, KS_STAGE_C24_TO_G8, &r.c24ToG8);
    } else if (dn == KS_SCANMODE_GRAY && d.BitsPerPixel == 8) {
        const KsHalftonePatterns patterns = DeviceHalftonePatterns(m_Inquiry.byData, m_dwInquiryLength);
        // Unlike the main list, this call passes true as the last argument and so keeps the depth
        // test of the one-bit step.
        AppendOneBitStage(m_BackgroundStages, r, a, an, GetFeature(KS_FEATURE_DRIVER_HALFTONE), patterns, true);
    }
}
