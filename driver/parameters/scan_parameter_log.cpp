/*
 * Describes the scan request and the image-processing record as field tables and hands them to
 * LogRecordFields. The rows take their offsets from the VER200 types while the records passed in
 * are the UNION types, so both must have the same layout for the listed fields. The order of the
 * rows is the order of the log lines.
 */
#include "parameters/scan_parameter_log.h"

#include <cstddef>

#include "log/driver_log.h"
#include "parameters/record_field_log.h"
#include "records/scan_parameter_union.h"

namespace {

// Name, offset and width all come from the one member name, so a row follows when the member moves
// or changes its size. The last two arguments choose hex output and sign extension.
#define KS_FIELD(T, f, hex, sgn) {#f, uint32_t(offsetof(T, f)), uint8_t(sizeof(T::f)), hex, sgn}
// Short forms for the common case, an unsigned decimal field; fields that need hex or a sign are
// written out with KS_FIELD.
#define SP(f) KS_FIELD(SCANPARAMETER_VER200, f, false, false)
#define HW(f) KS_FIELD(HWIMAGEPROCPARAMETER_VER200, f, false, false)

// Has to end with CtrlMode, because LogScanParameter prints the meaning of its bits right after
// this table.
const KsFieldRow kScanFieldsBeforeCtrl[] = {
    SP(Version),     SP(Size),        SP(BaseRes),     SP(Left),         SP(Top),
    SP(Width),       SP(Length),      SP(XRes),        SP(YRes),         SP(PixelNum),
    SP(LineNum),     SP(BytesPerLine),
    KS_FIELD(SCANPARAMETER_VER200, ScanMode, true, false),
    SP(ScanMethod),  SP(Compression), SP(BitsPerPixel), SP(SpeedMode),
    KS_FIELD(SCANPARAMETER_VER200, Contrast, false, true),
    KS_FIELD(SCANPARAMETER_VER200, Brightness, false, true),
    SP(DitherIndex), SP(Highlight),   SP(Shadow),      SP(ColorFilter),  SP(Invert),
    KS_FIELD(SCANPARAMETER_VER200, CtrlMode, true, false),
};

// Aligned separately from the first table: its longest name has 21 letters and gives a column of
// 22, against 12 and 13 there.
const KsFieldRow kScanFieldsAfterCtrl[] = {
    SP(CacheMode),            SP(CacheSize),           SP(JobPages),
    SP(DetectFeedLength),     SP(byBackgroundLines),   SP(Threshold),
    SP(TuneScanLengthBottom), SP(TuneScanLengthTop),   SP(TuneScanLengthLeft),
    SP(TuneScanLengthRight),  SP(ShowSelectionsLCD),   SP(UltrasonicSensitivity),
    SP(ThinPaperMode),
    KS_FIELD(SCANPARAMETER_VER200, ExtParam0, true, false),
    KS_FIELD(SCANPARAMETER_VER200, ExtParam1, true, false),
    KS_FIELD(SCANPARAMETER_VER200, ExtParam2, true, false),
    KS_FIELD(SCANPARAMETER_VER200, ExtParam3, true, false),
    KS_FIELD(SCANPARAMETER_VER200, ExtParam4, true, false),
};

// Lists the margins and padding colours as well, although they do not count as turning the
// processing on.
const KsFieldRow kHWFields[] = {
    HW(Version),         HW(Size),
    HW(AutoColor),       HW(BlurLevel),       HW(SharpenLevel),       HW(RemoveBG),
    HW(BlankDetect),     HW(Hori_MagSwitch),  HW(Ver_MagSwitch),      HW(WatermarkSwitch),
    HW(ImageMode),       HW(AutoOrientation), HW(CropDeskew),         HW(CropDeskewMarginBottom),
    HW(CropDeskewMarginRight), HW(CropDeskewMarginTop), HW(CropDeskewMarginLeft), HW(Rotate),
    HW(ImageWidthResize), HW(ImageHeightResize), HW(CropBgPaddingR),   HW(CropBgPaddingG),
    HW(CropBgPaddingB),  HW(EraseVerticalLine), HW(Descreen),          HW(ColorMatrix),
    HW(CropCarrierSheetMode),
};

#undef HW
#undef SP
#undef KS_FIELD

// Takes the array by reference, so passing a plain pointer does not compile instead of giving a
// wrong count.
template <size_t N>
constexpr size_t CountOf(const KsFieldRow (&)[N])
{
    return N;
}

}  // namespace

void LogScanParameter(const SCANPARAMETER_UNION& p)
{
    DbgPrintf(1, "======= Union version = %i =======", p.Version);
    LogRecordFields("AP.ScanParameter.", &p, kScanFieldsBeforeCtrl, CountOf(kScanFieldsBeforeCtrl));
    // These three lines are fixed text that explains the bits; they appear whatever value CtrlMode
    // has.
    DbgPrintf(1, "   CtrlMode bit 0: page by page");
    DbgPrintf(1, "   CtrlMode bit 1: fixed length");
    DbgPrintf(1, "   CtrlMode bit 2: continuous scanning");
    LogRecordFields("AP.ScanParameter.", &p, kScanFieldsAfterCtrl, CountOf(kScanFieldsAfterCtrl));
}

void LogHWImageProcParameter(const HWIMAGEPROCPARAMETER_UNION& p)
{
    LogRecordFields("AP.HWImageProcParam.", &p, kHWFields, CountOf(kHWFields));
}
