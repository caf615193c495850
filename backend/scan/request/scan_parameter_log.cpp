/*
 * Writes a request structure to the debug log field by field, driven by one macro list of field
 * names for each structure. Lines appear in list order, and a new field is logged once its name is
 * added to the list.
 */
#include "scan/request/scan_parameter_log.h"

#include "sanei/sanei_debug.h"

#define KS_NEW_REQUEST_FIELDS(X)                                                                          \
  X(Version) X(Size) X(BaseRes) X(Left) X(Top) X(Width) X(Length) X(XRes) X(YRes) X(PixelNum) X(LineNum) \
  X(BytesPerLine) X(ScanMode) X(ScanMethod) X(Compression) X(BitsPerPixel) X(SpeedMode) X(Contrast)     \
  X(Brightness) X(DitherIndex) X(Highlight) X(Shadow) X(ColorFilter) X(Invert) X(CtrlMode) X(CacheMode) \
  X(CacheSize) X(JobPages) X(DetectFeedLength) X(byBackgroundLines) X(Threshold) X(TuneScanLengthBottom) \
  X(TuneScanLengthTop) X(TuneScanLengthLeft) X(TuneScanLengthRight) X(ShowSelectionsLCD)                 \
  X(UltrasonicSensitivity) X(ThinPaperMode) X(ExtParam0) X(ExtParam1) X(ExtParam2) X(ExtParam3) X(ExtParam4)

#define KS_FLAT_REQUEST_FIELDS(X)                                                                         \
  X(Left) X(Top) X(Width) X(Length) X(PixelNum) X(LineNum) X(ScanMode) X(ScanMethod) X(BitsPerPixel)     \
  X(ScanSpeed) X(Contrast) X(Brightness) X(HTPatternNo) X(Highlight) X(Shadow) X(ColorFilter) X(Invert) \
  X(IntelligentMultiFeedStyle) X(ExtScanParam) X(RExposure) X(GExposure) X(BExposure) X(XRes) X(YRes)    \
  X(RGain) X(GGain) X(BGain) X(lensPosition) X(byBackgroundLines) X(byTotalpages) X(CompressionArgument) \
  X(HiWordLength) X(HiWordLineNum) X(UltraSonicIntension) X(ExtScanParam2) X(EnableBatchScan)             \
  X(wPaperLength) X(ExtIndex) X(ExtSize)

// The lists apply this to bare field names, so the parameter of both log functions has to be
// called p. The semicolon belongs to the macro because the lists put nothing between their
// entries, and the cast lets one format serve fields of different widths.
#define KS_LOG_FIELD(name) DBG(3, "%s = %ld\n", #name, static_cast<long>(p.name));

void LogNewScanParameter(const SCANPARAMETER_VER200& p) { KS_NEW_REQUEST_FIELDS(KS_LOG_FIELD) }

void LogFlatScanParameter(const SCANPARAMETER& p) { KS_FLAT_REQUEST_FIELDS(KS_LOG_FIELD) }
