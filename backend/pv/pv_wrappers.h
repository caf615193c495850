// The backend's wrappers over the image library's processing functions.
// Each prepares the NIDATA record for its function and returns the
// library's result unchanged, or -4005 when the library lacks the function.
#ifndef KS_PV_WRAPPERS_H
#define KS_PV_WRAPPERS_H

#include "ks_base_types.h"
#include "nidata.h"

// Crop margins in pixels, passed by value.
struct AdjCrop {
  int16_t Left, Top, Right, Bottom;
};

// A JPEG page to decode.
struct JPEGRAWINFO {
  uint32_t nWidth, nHeight, nJPEGBytesPerLine, nDPI, nBPP;
};

// Exported by name, like the library functions they wrap.
extern "C" {
#pragma GCC visibility push(default)
long PV_JpegDecoder(BYTE* pJpegData, unsigned long* pJPEGSize, BYTE** pRawBuffer, const JPEGRAWINFO* JpegInfo,
                    long* pStatus);
long PV_JpegCrop(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bOutJpegQuality, unsigned long dwInputSize,
                 unsigned long* pDestJpegSize, int bJpegOut, int bCrop, BYTE bRotate, BYTE bAOMode, AdjCrop adjcrop,
                 int bEnableBadPixelRemoval, long* pDesStripHeight, long* pStatus);
long PV_JpegEncoder(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bOutJpegQuality,
                    unsigned long* pDestJpegSize, long* pStatus);
long PV_lThreshold(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE nSensitivity, long* pStatus);
long PV_GrayQuality(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bMode, BYTE bThreshold, long* pStatus);
long PV_BlankPageDetection(BYTE* pInData, NIDATA* pNidata, BYTE nMode, BYTE nBlankThreshold, DWORD dwImageSize,
                           long* pStatus);
long PV_PunchHoleRemoval(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, long* pStatus);
long PV_AutoOrientation(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bAOMode, long* pStatus);
long PV_DeskewCrop(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bRotate, BYTE bAOMode, AdjCrop adjcrop,
                   int bEnableBadPixelRemoval, int bFlatbedMultiCrop, BYTE bBgMode, long* pStatus);
long PV_DoDespeckle(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE nRatio, BYTE nDotsNumber, long* pStatus);
long PV_AdvColorDrop(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bTargetBPP, BYTE mode, long* pStatus);
long PV_AdvColorDrop2(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bTargetBPP, BYTE mode,
                      BYTE bAdvDropMode, BYTE bDropThreshold, BYTE bCustomDropColorR, BYTE bCustomDropColorG,
                      BYTE bCustomDropColorB, long* pStatus);
long PV_BackgroundProcess(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bBGProcessType, BYTE bSensitivity,
                          BYTE bBGMode, BYTE bBGFillMode, BYTE bFillColorGray, BYTE bFillColorR, BYTE bFillColorG,
                          BYTE bFillColorB, long* pStatus);
long PV_SwitchBackground(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bColor, long* pStatus);
long PV_SwitchBGAndDeskewCrop(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bColor, BYTE bRotate,
                              BYTE bAOMode, AdjCrop adjcrop, int bEnableBadPixelRemoval, long* pStatus);
long PV_AutoColorDetection(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bwSensitivity, BYTE bMode,
                           long* pStatus);
long PV_EdgeCleanup(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bFillColor_R, BYTE bFillColor_G,
                    BYTE bFillColor_B, WORD wLength, long* pStatus);
long PV_BookScanCorrection(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, long* pStatus);
long PV_FormLineRemoval(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, BYTE bMode, int16_t sLineLengthIn300DPI,
                        long* pStatus);
long PV_PatchCode(BYTE* pInData, NIDATA* pNidata, long* pStatus);
long PV_Merge2Side(BYTE* pFrontData, BYTE* pRearData, BYTE** pOutData, NIDATA* pNidata, BYTE bMergeMode,
                   BYTE bRotate, BYTE bAOMode, AdjCrop adjcrop, int bEnableBadPixelRemoval, long* pStatus);
long PV_GetMultipleImage(BYTE** pOutData, NIDATA* pNidata, long* pStatus);
long PV_ColorRegistration(BYTE* pInData, BYTE** pOutData, NIDATA* pNidata, long* pStatus);
#pragma GCC visibility pop
}

// PV_JpegDecoder that also hands back its record's input image after the
// call, where the decoder writes the geometry of the lines it made: the
// stream's own, which may differ from the page the request describes.
long JpegDecodeReportingGeometry(BYTE* pJpegData, unsigned long* pJPEGSize, BYTE** pRawBuffer,
                                 const JPEGRAWINFO* JpegInfo, long* pStatus, NIDATA_INIMAGE* decoded);

#endif
