/*
 * Turns plain arguments into the request part of an NIDATA record and passes it to an
 * image-library function through a bound pointer. The caller describes the picture in InImage; a
 * wrapper writes the wanted operation into OutImage and makes the call, through CallProcess or,
 * for JPEG, directly. When the pointer is null the wrapper returns PV_FUNCTION_NOT_BOUND and
 * leaves the status argument unwritten, so check the return value first. Most wrappers zero
 * OutImage before that check; PV_JpegCrop and PV_lThreshold build on what the caller left there.
 */
#include "pv_wrappers.h"

#include <cstring>

#include "imageops/pixel_conversions.h"
#include "loading/image_library_binding.h"

namespace {

// Every call leaves the caller's input description alone and starts the
// wanted-output part from zero, so nothing of an earlier call leaks into
// this one.
void ClearOutImage(NIDATA* ni) { std::memset(&ni->OutImage, 0, sizeof ni->OutImage); }

// A null out stays null through the cast; the detection calls that return no image rely on this.
void** OutSlot(BYTE** out) { return reinterpret_cast<void**>(out); }

// The extra argument is null except in two wrappers: PV_Merge2Side passes the rear image in it,
// and PV_AdvColorDrop2 the custom colours.
long CallProcess(PV_ProcessFunction_t fn, BYTE* in, BYTE** out, NIDATA* ni, void* extra, long* status) {
  return fn(in, OutSlot(out), ni, extra, status);
}

// The crop request by page side: flatbed, both sides alternating, any
// other feeder side; the flatbed asks for several documents when it
// multi-crops.
struct AutoCropBySide {
  BYTE scan_type;
  BYTE single;
  BYTE multi;
};
constexpr AutoCropBySide kAutoCropBySide[] = {
    {0, 33, 129},
    {2, 65, 65},
};
constexpr BYTE kAutoCropFeeder = 1;

// Scan type 0 gives 33, or 129 with multi-crop; type 2 gives 65 either way, because both its
// columns are equal. A type without a row falls through to 1, and there the multi-crop flag has no
// effect.
BYTE AutoCropFor(BYTE scan_type, bool flatbed_multi_crop) {
  for (const AutoCropBySide& row : kAutoCropBySide)
    if (row.scan_type == scan_type) return flatbed_multi_crop ? row.multi : row.single;
  return kAutoCropFeeder;
}

void SetGrayAndColourBackground(NIDATA* ni, BYTE level) {
  ni->OutImage.Gray.BackgroundColor = level;
  ni->OutImage.Color.BackgroundColorR = level;
  ni->OutImage.Color.BackgroundColorG = level;
  ni->OutImage.Color.BackgroundColorB = level;
}

// The shared crop request. OutMode is the caller's business: the JPEG crop
// sets its own.
void SetCropBlock(NIDATA* ni, BYTE bRotate, BYTE bAOMode, AdjCrop adjcrop, int bEnableBadPixelRemoval,
                  bool flatbed_multi_crop) {
  NIDATA_OUTIMAGE& o = ni->OutImage;
  // The crop code depends on the input description, so InImage.ScanType has to be filled in before
  // the request is built.
  o.AutoCrop = AutoCropFor(ni->InImage.ScanType, flatbed_multi_crop);
  o.Rotate = bRotate;
  o.AO.AOMode = bAOMode;
  // The input's own background is only the starting value for grey and colour. Wrappers that want
  // another fill set it after this block; done before, their choice would be overwritten here. The
  // 1-bit background is not touched.
  SetGrayAndColourBackground(ni, ni->InImage.BackgroundColor);
  o.AdjCrop.Left = adjcrop.Left;
  o.AdjCrop.Top = adjcrop.Top;
  o.AdjCrop.Right = adjcrop.Right;
  o.AdjCrop.Bottom = adjcrop.Bottom;
  // The bit is added, not assigned, so other bits survive when the caller's OutImage was not
  // cleared, as in PV_JpegCrop.
  if (bEnableBadPixelRemoval) o.BadPixelRemoval |= 1;
}

void SetCropBlockWithMode(NIDATA* ni, BYTE bRotate, BYTE bAOMode, AdjCrop adjcrop, int bEnableBadPixelRemoval,
                          bool flatbed_multi_crop) {
  ni->OutImage.OutMode = ni->InImage.ScanMode;
  SetCropBlock(ni, bRotate, bAOMode, adjcrop, bEnableBadPixelRemoval, flatbed_multi_crop);
}

// Background of the crop by the background setting: white, black, or white
// with a tenth of an inch of every edge filled.
enum : BYTE { kBgWhite = 0, kBgBlack = 1, kBgAutomatic = 2 };

void SetAllBackgrounds(NIDATA* ni, BYTE level) {
  ni->OutImage.BW.BackgroundColor = level;
  SetGrayAndColourBackground(ni, level);
}

// Must follow SetCropBlock, whose background it replaces. A mode above 2 changes nothing, so the
// input's background then stays in force for grey and colour.
void SetCropBackground(NIDATA* ni, BYTE bBgMode) {
  if (bBgMode == kBgWhite) SetAllBackgrounds(ni, 255);
  if (bBgMode == kBgBlack) SetAllBackgrounds(ni, 0);
  if (bBgMode != kBgAutomatic) return;
  SetAllBackgrounds(ni, 255);
  NIDATA_OUTIMAGE& o = ni->OutImage;
  o.EdgeCleanup |= 2;
  // The margin is in pixels and follows the resolution of each axis: 300 dpi gives 30 pixels, and
  // 75 dpi gives 7 because the cast drops the fraction.
  o.Edge.Left = o.Edge.Right = static_cast<WORD>(ni->InImage.XRes * 0.1);
  o.Edge.Top = o.Edge.Bottom = static_cast<WORD>(ni->InImage.YRes * 0.1);
}

// The 1-bit line length as the library is told it: whole bytes of the low
// 16 bits of the width.
WORD BwBytesPerLine(const NIDATA* ni) { return static_cast<WORD>((ni->InImage.Pixel & 0xFFFF) / 8); }

// Advanced dropout codes by drop mode: normal, quality, anything else.
BYTE AdvDropCode(BYTE bAdvDropMode) {
  // The entries are single bytes, so sizeof is also their count. Mode 0 gives 65, mode 1 gives
  // 129, and mode 2 or above gives 1 without reading past the array.
  constexpr BYTE kCodes[] = {65, 129};
  return bAdvDropMode < sizeof kCodes ? kCodes[bAdvDropMode] : 1;
}

// Callers replace a mode outside the range with 0, so a filter number that the operation does not
// take never reaches the request.
bool ModeInRange(BYTE mode, BYTE last) { return mode >= 1 && mode <= last; }

// Merge request bits by merge mode; other modes ask for nothing more.
BYTE MergeBits(BYTE bMergeMode) {
  // The mode is the index: 2 gives 0x07, for example, while 4 is past the end and gives 0, which
  // leaves a plain crop request.
  constexpr BYTE kBits[] = {0x01, 0xC1, 0x07, 0x81};
  return bMergeMode < sizeof kBits ? kBits[bMergeMode] : 0;
}

enum : BYTE { kBgProcessNone = 0, kBgProcessSmooth = 1, kBgProcessRemoval = 2 };
enum : BYTE { kBgFillCustom = 0, kBgFillAuto = 1 };

void SetBackgroundProcessRequest(NIDATA* ni, BYTE type, BYTE bBGMode, BYTE bBGFillMode, BYTE gray, BYTE r, BYTE g,
                                 BYTE b) {
  NIDATA_OUTIMAGE& o = ni->OutImage;
  // Only mode 1 selects 0x31; other modes share 0x30. The background colours stay as the caller
  // set them.
  if (type == kBgProcessSmooth) o.BackgroundSmooth = bBGMode == 1 ? 0x31 : 0x30;
  // The fill colour belongs to removal only: a smoothing request stays a
  // smoothing request whatever fill choice was left from an earlier job.
  if (type != kBgProcessRemoval) return;
  o.BackgroundSmooth = 0xF1;
  // The custom colours replace the white that PV_BackgroundProcess has already set, so this has to
  // run after that default. With another fill mode the white remains.
  if (bBGFillMode == kBgFillCustom) {
    o.Gray.BackgroundColor = gray;
    o.Color.BackgroundColorR = r;
    o.Color.BackgroundColorG = g;
    o.Color.BackgroundColorB = b;
  }
  // Automatic fill replaces the 0xF1 set above with 0xF3, which differs from it in one bit.
  if (bBGFillMode == kBgFillAuto) o.BackgroundSmooth = 0xF3;
}

// The operations whose only request is the output mode of the input.
long CallKeepingMode(PV_ProcessFunction_t fn, BYTE* in, BYTE** out, NIDATA* ni, long* status) {
  // The request is cleared even when fn is null, so a caller can't count on its old OutImage after
  // a failed call.
  ClearOutImage(ni);
  if (!fn) return PV_FUNCTION_NOT_BOUND;
  ni->OutImage.OutMode = ni->InImage.ScanMode;
  return CallProcess(fn, in, out, ni, nullptr, status);
}

// Keeps the value within 1 to 99: 0 becomes 1, 120 becomes 99, and 50 passes unchanged.
BYTE LimitedAcThreshold(BYTE sensitivity) {
  if (sensitivity < 1) return 1;
  return sensitivity > 99 ? 99 : sensitivity;
}

}  // namespace

long PV_JpegDecoder(BYTE* pJpegData, unsigned long* pJPEGSize, BYTE** pRawBuffer, const JPEGRAWINFO* JpegInfo,
                    long* pStatus) {
  return JpegDecodeReportingGeometry(pJpegData, pJPEGSize, pRawBuffer, JpegInfo, pStatus, nullptr);
}

// Builds its own NIDATA, so no caller's record is involved. Without JpegInfo the library gets an
// all-zero description. When the decoder is not bound the function returns before writing to
// decoded, so the caller's copy keeps its earlier contents.
long JpegDecodeReportingGeometry(BYTE* pJpegData, unsigned long* pJPEGSize, BYTE** pRawBuffer,
                                 const JPEGRAWINFO* JpegInfo, long* pStatus, NIDATA_INIMAGE* decoded) {
  NIDATA ni;
  std::memset(&ni, 0, sizeof ni);
  if (!g_JpegDecoder) return PV_FUNCTION_NOT_BOUND;
  if (JpegInfo) {
    NIDATA_INIMAGE& in = ni.InImage;
    in.Pixel = JpegInfo->nWidth;
    in.Line = JpegInfo->nHeight;
    in.BytesPerLine = JpegInfo->nJPEGBytesPerLine;
    in.XRes = in.YRes = static_cast<WORD>(JpegInfo->nDPI);
    // Both 1 and 8 bits per pixel are described as 8-bit grey with one sample. Any other depth
    // except 24 leaves mode, bits and samples at zero.
    if (JpegInfo->nBPP == 24) {
      in.ScanMode = NI_MODE_RGB24;
      in.BitsPerPixel = 24;
      in.SamplePerPixel = 3;
    } else if (JpegInfo->nBPP == 1 || JpegInfo->nBPP == 8) {
      in.ScanMode = NI_MODE_GRAY;
      in.BitsPerPixel = 8;
      in.SamplePerPixel = 1;
    }
  }
  const long ret = g_JpegDecoder(pJpegData, OutSlot(pRawBuffer), &ni, pJPEGSize, pStatus);
  // InImage is copied after the call, so it holds whatever the library wrote there. The copy is
  // made whatever ret says; the caller has to test the result before using it.
  if (decoded) *decoded = ni.InImage;
  return ret;
}

// OutImage is not cleared here, so fields the caller set beforehand go to the library along with
// this request. That also means a reused record carries over its earlier settings.
long PV_JpegCrop(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bOutJpegQuality, unsigned long dwInputSize,
                 unsigned long* pDestJpegSize, int bJpegOut, int bCrop, BYTE bRotate, BYTE bAOMode, AdjCrop adjcrop,
                 int bEnableBadPixelRemoval, long* pDesStripHeight, long* pStatus) {
  if (!g_JpegCrop) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  // The order of these lines decides the output format. OutMode is taken before the JPEG flag goes
  // into ScanMode, so it asks for the plain mode; with bJpegOut it is taken again afterwards and
  // includes the flag.
  o.OutMode = pNidata->InImage.ScanMode;
  // This changes the caller's input description, and the flag is still set when the function
  // returns. A caller that uses the record again for raw pixels has to reset ScanMode.
  pNidata->InImage.ScanMode |= NI_SCANMODE_JPEG;
  if (bJpegOut) {
    o.OutMode = pNidata->InImage.ScanMode;
    o.Color.Compression = o.Gray.Compression = 2;
    o.Color.JPEGQuality = o.Gray.JPEGQuality = bOutJpegQuality;
  }
  // The crop block leaves OutMode alone, so the choice made above holds. Multi-crop is off here,
  // which gives scan type 0 the code 33. Without bCrop, the rotate, orientation, margin and
  // bad-pixel arguments are ignored.
  if (bCrop) SetCropBlock(pNidata, bRotate, bAOMode, adjcrop, bEnableBadPixelRemoval, false);
  return g_JpegCrop(pInData, OutSlot(pOutData), pNidata, pDestJpegSize, pStatus, dwInputSize, pDesStripHeight);
}

long PV_JpegEncoder(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bOutJpegQuality,
                    unsigned long* pDestJpegSize, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_JpegEncoder) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  // The JPEG flag goes into the output mode only; the input is still described as raw pixels, and
  // ScanMode is not changed.
  o.OutMode = pNidata->InImage.ScanMode | NI_OUTMODE_JPEG;
  o.Color.Compression = o.Gray.Compression = 2;
  o.Color.JPEGQuality = o.Gray.JPEGQuality = bOutJpegQuality;
  return g_JpegEncoder(pInData, OutSlot(pOutData), pNidata, pDestJpegSize, pStatus);
}

// Sets only the 1-bit fields and does not clear the rest of OutImage, so the caller decides what
// else the request contains.
long PV_lThreshold(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE nSensitivity, long* pStatus) {
  if (!g_lThreshold) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  o.OutMode = NI_MODE_BW;
  o.BW.Mode = 1;
  o.BW.DyThreshold = nSensitivity;
  // The length comes from the input width, in whole bytes: 1,700 pixels give 212, with the
  // remainder of the division dropped.
  o.BW.BytesPerLine = BwBytesPerLine(pNidata);
  o.BW.ColorFilter = 0;
  o.BW.BWThreshold = 128;
  return CallProcess(g_lThreshold, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_GrayQuality(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bMode, BYTE bThreshold, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_GrayQuality) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  o.OutMode = NI_MODE_GRAY;
  o.Gray.Mode = bMode;
  o.Gray.BackgroundColor = 255;
  // A threshold of 0 is raised to 1, so the library is never given level 0.
  o.Gray.BackgroundLevel = bThreshold ? bThreshold : 1;
  return CallProcess(g_GrayQuality, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_BlankPageDetection(BYTE* pInData, NIDATA* pNidata, BYTE nMode, BYTE nBlankThreshold, DWORD dwImageSize,
                           long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_BlankPageDetection) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  // Mode 0 judges by the caller's threshold and sends no reference size. Mode 1 sends the image
  // size, fixes the threshold at 50 and ignores nBlankThreshold. In another mode both fields stay
  // zero from the clearing above.
  if (nMode == 0) {
    o.RefBlankSize = 0;
    o.BlankThreshold = nBlankThreshold;
  } else if (nMode == 1) {
    o.RefBlankSize = dwImageSize;
    o.BlankThreshold = 50;
  }
  // No output slot is passed: the outcome can come back only through the return value, the status
  // and the NIDATA record.
  return CallProcess(g_BlankPageDetection, pInData, nullptr, pNidata, nullptr, pStatus);
}

long PV_PunchHoleRemoval(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_PunchHoleRemoval) return PV_FUNCTION_NOT_BOUND;
  pNidata->OutImage.OutMode = pNidata->InImage.ScanMode;
  pNidata->OutImage.HoleRemoval = 1;
  return CallProcess(g_PunchHoleRemoval, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_AutoOrientation(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bAOMode, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_AutoOrientation) return PV_FUNCTION_NOT_BOUND;
  pNidata->OutImage.OutMode = pNidata->InImage.ScanMode;
  pNidata->OutImage.AO.AOMode = bAOMode;
  return CallProcess(g_AutoOrientation, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_DeskewCrop(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bRotate, BYTE bAOMode, AdjCrop adjcrop,
                   int bEnableBadPixelRemoval, int bFlatbedMultiCrop, BYTE bBgMode, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_DeskewCrop) return PV_FUNCTION_NOT_BOUND;
  SetCropBlockWithMode(pNidata, bRotate, bAOMode, adjcrop, bEnableBadPixelRemoval, bFlatbedMultiCrop != 0);
  // Comes after the crop block on purpose, because that block fills in the input's background,
  // which would otherwise replace the one chosen by bBgMode.
  SetCropBackground(pNidata, bBgMode);
  return CallProcess(g_DeskewCrop, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_DoDespeckle(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE nRatio, BYTE nDotsNumber, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_DoDespeckle) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  o.OutMode = pNidata->InImage.ScanMode;
  o.Noise.ratio = nRatio;
  o.Noise.isZeroBlack = 1;
  o.Noise.dotsNumber = nDotsNumber;
  return CallProcess(g_DoDespeckle, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_AdvColorDrop(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bTargetBPP, BYTE mode, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_AdvColorDrop) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  // Filters 1 to 3 pass through; 4, for example, becomes 0. PV_AdvColorDrop2 takes two more.
  const BYTE filter = ModeInRange(mode, 3) ? mode : 0;
  // The target depth selects which half of the request is filled, grey or 1-bit. For a depth other
  // than 8 or 1 the request stays all zero and the call is still made.
  if (bTargetBPP == 8) {
    o.OutMode = NI_MODE_GRAY;
    o.Gray.Mode = 2;
    o.Gray.AdvDrop = 65;
    o.Gray.ColorFilter = filter;
    o.Gray.BackgroundColor = 255;
    o.Gray.BackgroundLevel = 247;
    o.Gray.DropThreshold = 10;
  } else if (bTargetBPP == 1) {
    o.OutMode = NI_MODE_BW;
    o.BW.Mode = 0;
    o.BW.AdvDrop = 65;
    o.BW.ColorFilter = filter;
    o.BW.BackgroundColor = 255;
    o.BW.BWThreshold = 128;
    o.BW.DropThreshold = 10;
  }
  return CallProcess(g_AdvColorDrop, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_AdvColorDrop2(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bTargetBPP, BYTE mode,
                      BYTE bAdvDropMode, BYTE bDropThreshold, BYTE bCustomDropColorR, BYTE bCustomDropColorG,
                      BYTE bCustomDropColorB, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_AdvColorDrop2) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  // Unlike PV_AdvColorDrop, which fixes the code at 65 and the threshold at 10, this call takes
  // both from the caller.
  const BYTE code = AdvDropCode(bAdvDropMode);
  const BYTE filter = ModeInRange(mode, 5) ? mode : 0;
  if (bTargetBPP == 8) {
    o.OutMode = NI_MODE_GRAY;
    o.Gray.Mode = 0;
    o.Gray.AdvDrop = code;
    o.Gray.ColorFilter = filter;
    o.Gray.DropThreshold = bDropThreshold;
    o.Gray.BackgroundColor = 255;
    o.Gray.BackgroundLevel = 247;
  } else if (bTargetBPP == 1) {
    o.OutMode = NI_MODE_BW;
    o.BW.Mode = 0;
    o.BW.AdvDrop = code;
    o.BW.ColorFilter = filter;
    o.BW.BackgroundColor = 255;
    o.BW.DropThreshold = bDropThreshold;
    o.BW.BWThreshold = 128;
    o.BW.BytesPerLine = BwBytesPerLine(pNidata);
  }
  // The colour to drop, followed by the colour that replaces it.
  BYTE custom[8] = {bCustomDropColorR, bCustomDropColorG, bCustomDropColorB, 255, 255, 255, 0, 0};
  // The colours go along only for the custom mode; otherwise the library gets null and the three
  // colour arguments have no effect. The array is local, so it is valid only until the call
  // returns.
  void* extra = mode == KS_DROPOUT_CUSTOM ? custom : nullptr;
  return CallProcess(g_AdvColorDrop2, pInData, pOutData, pNidata, extra, pStatus);
}

long PV_BackgroundProcess(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bBGProcessType, BYTE bSensitivity,
                          BYTE bBGMode, BYTE bBGFillMode, BYTE bFillColorGray, BYTE bFillColorR, BYTE bFillColorG,
                          BYTE bFillColorB, long* pStatus) {
  ClearOutImage(pNidata);
  // Type none is answered like a missing function: no call is made and no output is produced, so
  // the caller sees the same code for both cases.
  if (!g_BackgroundProcess || bBGProcessType == kBgProcessNone) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  o.OutMode = pNidata->InImage.ScanMode;
  // Overwrites the background in the caller's input description, and the 255 remains there for
  // later calls with the same record, including a crop that takes its fill from it.
  pNidata->InImage.BackgroundColor = 255;
  o.Mask.BackgroundSensitivity = bSensitivity;
  // White is set first as the default for each type; a custom removal fill then replaces it in the
  // next call.
  SetGrayAndColourBackground(pNidata, 255);
  SetBackgroundProcessRequest(pNidata, bBGProcessType, bBGMode, bBGFillMode, bFillColorGray, bFillColorR,
                              bFillColorG, bFillColorB);
  return CallProcess(g_BackgroundProcess, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_SwitchBackground(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bColor, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_SwitchBackground) return PV_FUNCTION_NOT_BOUND;
  pNidata->OutImage.OutMode = pNidata->InImage.ScanMode;
  SetGrayAndColourBackground(pNidata, bColor);
  return CallProcess(g_SwitchBackground, pInData, pOutData, pNidata, nullptr, pStatus);
}

// Goes through the same library function as PV_SwitchBackground; the crop fields in the request
// are what make the difference.
long PV_SwitchBGAndDeskewCrop(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bColor, BYTE bRotate,
                              BYTE bAOMode, AdjCrop adjcrop, int bEnableBadPixelRemoval, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_SwitchBackground) return PV_FUNCTION_NOT_BOUND;
  SetCropBlockWithMode(pNidata, bRotate, bAOMode, adjcrop, bEnableBadPixelRemoval, false);
  // Has to come after the crop block, which would otherwise put the input's background over
  // bColor.
  SetGrayAndColourBackground(pNidata, bColor);
  return CallProcess(g_SwitchBackground, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_AutoColorDetection(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bwSensitivity, BYTE bMode,
                           long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_AutoColorDetection) return PV_FUNCTION_NOT_BOUND;
  // Here the output mode carries a detection request instead of repeating the input's ScanMode;
  // each bMode other than 1 is treated alike.
  pNidata->OutImage.OutMode = bMode == 1 ? 0xC000 : 0x8000;
  pNidata->OutImage.ACThreshold = LimitedAcThreshold(bwSensitivity);
  return CallProcess(g_AutoColorDetection, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_EdgeCleanup(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bFillColor_R, BYTE bFillColor_G,
                    BYTE bFillColor_B, WORD wLength, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_EdgeCleanup) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  o.OutMode = pNidata->InImage.ScanMode;
  o.EdgeCleanup = 1;
  o.Color.BackgroundColorR = bFillColor_R;
  o.Color.BackgroundColorG = bFillColor_G;
  o.Color.BackgroundColorB = bFillColor_B;
  // Grey and 1-bit images have one fill level, taken from the red argument. For a fill of 200,
  // 100, 50 they get 200, so callers should pass the wanted level as red.
  o.Gray.BackgroundColor = o.BW.BackgroundColor = bFillColor_R;
  // One length serves all four edges and is passed on without scaling to the resolution.
  o.Edge.Left = o.Edge.Top = o.Edge.Right = o.Edge.Bottom = wLength;
  return CallProcess(g_EdgeCleanup, pInData, pOutData, pNidata, nullptr, pStatus);
}

long PV_BookScanCorrection(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, long* pStatus) {
  return CallKeepingMode(g_BookScanCorrection, pInData, pOutData, pNidata, pStatus);
}

long PV_FormLineRemoval(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bMode, int16_t sLineLengthIn300DPI,
                        long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_FormLinesRemoval) return PV_FUNCTION_NOT_BOUND;
  NIDATA_OUTIMAGE& o = pNidata->OutImage;
  o.OutMode = pNidata->InImage.ScanMode;
  o.FormLineRemoval.byteLineTypeBeRemoved = bMode;
  // The length is handed over unscaled whatever XRes says, so the caller has to give it in 300 dpi
  // pixels: half an inch is 150.
  o.FormLineRemoval.sLinePixelLengthIn300Dpi = sLineLengthIn300DPI;
  return CallProcess(g_FormLinesRemoval, pInData, pOutData, pNidata, nullptr, pStatus);
}

// Sends an all-zero request and no output slot; the input description is all the library has to
// work with besides the pixels.
long PV_PatchCode(BYTE* pInData, NIDATA* pNidata, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_PatchCode) return PV_FUNCTION_NOT_BOUND;
  return CallProcess(g_PatchCode, pInData, nullptr, pNidata, nullptr, pStatus);
}

long PV_Merge2Side(BYTE* pFrontData, BYTE* pRearData, BYTE** pOutData, NIDATA* pNidata, BYTE bMergeMode,
                   BYTE bRotate, BYTE bAOMode, AdjCrop adjcrop, int bEnableBadPixelRemoval, long* pStatus) {
  ClearOutImage(pNidata);
  if (!g_Merge2Side) return PV_FUNCTION_NOT_BOUND;
  SetCropBlockWithMode(pNidata, bRotate, bAOMode, adjcrop, bEnableBadPixelRemoval, false);
  // Clearing OutImage first makes this start from zero, so the field holds just the bits of this
  // merge mode.
  pNidata->OutImage.Merge2Side |= MergeBits(bMergeMode);
  // The front image is the regular input and the rear one travels as extra. There is one NIDATA
  // for the two, so its InImage has to describe both.
  return CallProcess(g_Merge2Side, pFrontData, pOutData, pNidata, pRearData, pStatus);
}

// Passes no input image, only the record and an output slot, so the library must already hold the
// images it is to return.
long PV_GetMultipleImage(BYTE** pOutData, NIDATA* pNidata, long* pStatus) {
  return CallKeepingMode(g_GetMultipleImage, nullptr, pOutData, pNidata, pStatus);
}

long PV_ColorRegistration(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, long* pStatus) {
  return CallKeepingMode(g_ColorRegistration, pInData, pOutData, pNidata, pStatus);
}
