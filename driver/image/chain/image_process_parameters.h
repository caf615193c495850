// Parameter blocks of the line-image stages.
//
// A scanner model fills one of these per stage of a chain; the chain copies
// it once when it is built. The blocks are plain (naturally aligned) structs:
// their sizes are the parameter sizes of the function table, so the layout is
// checked below.
#ifndef KS_IMAGE_PROCESS_PARAMETERS_H
#define KS_IMAGE_PROCESS_PARAMETERS_H

#include "ks_base_types.h"

// Stages whose only parameter is the pixel count of a line: C24ToC48,
// G8ToG16, G8ToErrorDiffusion, KH20ColorPack, BackgroundColorUnpack and
// NoProcessing (which does not read it).
struct CImageProcess_Parameter_Pixel {
    DWORD Pixel;
};
typedef CImageProcess_Parameter_Pixel CImageProcess_Parameter_C24ToC48;
typedef CImageProcess_Parameter_Pixel CImageProcess_Parameter_G8ToG16;
typedef CImageProcess_Parameter_Pixel CImageProcess_Parameter_G8ToErrorDiffusion;
typedef CImageProcess_Parameter_Pixel CImageProcess_Parameter_KH20ColorPack;
typedef CImageProcess_Parameter_Pixel CImageProcess_Parameter_BackgroundColorUnpack;
typedef CImageProcess_Parameter_Pixel CImageProcess_Parameter_NoProcessing;

// Colour to grey: weighted sum, or one channel when ColorFilter is 1 to 3.
struct CImageProcess_Parameter_ColorToGray {
    DWORD Pixel;
    double CofficientR;
    double CofficientG;
    double CofficientB;
    BYTE ColorFilter;
};
typedef CImageProcess_Parameter_ColorToGray CImageProcess_Parameter_C24ToG16;
typedef CImageProcess_Parameter_ColorToGray CImageProcess_Parameter_C24ToG8;

struct CImageProcess_Parameter_G8ToLineart {
    DWORD Pixel;
    BYTE bThreshold;
};

struct CImageProcess_Parameter_G8ToHalftone {
    DWORD Pixel;
    BYTE blCustomHalftoneTable;
    BYTE bTableIndex;
    BYTE bHalftoneTable[64];
};

// YCC decoders: luma weights Kr, Kg, Kb and optional output gamma (tables 1
// to 3 serve R, G and B; table 0 is not read).
struct CImageProcess_Parameter_YCCToC24 {
    DWORD Pixel;
    double fYCCRPart;
    double fYCCGPart;
    double fYCCBPart;
    BYTE blApplyGamma;
    BYTE bGammaTable[4][256];
};
typedef CImageProcess_Parameter_YCCToC24 CImageProcess_Parameter_Q9YCCToC24;
typedef CImageProcess_Parameter_YCCToC24 CImageProcess_Parameter_TolvaYCC422ToC24;

struct CImageProcess_Parameter_C24ToQ9YCC {
    DWORD Pixel;
    double fYCCRPart;
    double fYCCGPart;
    double fYCCBPart;
};

struct CImageProcess_Parameter_SWGamma {
    DWORD dwChannels;
    DWORD dwPixels;
    BYTE bGammaTable[3][256];
};

struct CImageProcess_Parameter_TolvaYCC422ToTrueGray {
    DWORD Pixel;
    BYTE blApplyGamma;
    BYTE bGammaTable[256];
};

// The three scalers share one block.
struct CImageProcess_Parameter_Scale {
    DWORD dwSrcWidth;
    DWORD dwSrcLength;
    DWORD dwDestWidth;
    DWORD dwDestLength;
    DWORD dwYRateFraction[2];  // numerator, denominator: output lines per input line
    DWORD dwBitsPerPixel;
    BYTE blUseYRateFraction;
};
typedef CImageProcess_Parameter_Scale CImageProcess_Parameter_BiLinearScale;
typedef CImageProcess_Parameter_Scale CImageProcess_Parameter_NearestScale;
typedef CImageProcess_Parameter_Scale CImageProcess_Parameter_HighQualityScaleUp;

struct CImageProcess_Parameter_CutImage {
    BYTE blColor;
    BYTE blDelayCutTop;
    DWORD Pixel;
    DWORD dwCutLeft;
    DWORD dwCutRight;
    DWORD dwCutTop;
};

struct CImageProcess_Parameter_LineDifference {
    DWORD Pixel;
    DWORD dwSkipLines[3];
};

struct CImageProcess_Parameter_TolvaCisPack {
    DWORD dwResolution;
    DWORD dwPixelSize;
    DWORD dwLeft;
    DWORD dwPixels;
    BYTE blReverse;
    BYTE byReserved[11];  // the block is 28 bytes long
};

struct CImageProcess_Parameter_KH10RgbCisPack {
    DWORD dwPixelsPerSection;
    DWORD dwBytesPerPixel;
    DWORD dwLeft;
    DWORD dwPixels;
    BYTE blReverse;
    BYTE blNotReorderSection;
    BYTE blNotCutUnUsedPixels;
    BYTE bCutSection0Left;
    BYTE bCutSection0Right;
    BYTE bCutSection1Left;
    BYTE bCutSection1Right;
    BYTE bCutSection2Left;
    BYTE bCutSection2Right;
    BYTE bCutSection3Left;
    BYTE bCutSection3Right;
    BYTE bSectionOrder[4];
};

struct CImageProcess_Parameter_HorizontalMirror {
    DWORD dwPixelPerLine;
    DWORD dwBytePerPixel;
};

struct CImageProcess_Parameter_LeftRightPadding {
    DWORD dwSourceBytesPerLine;
    DWORD dwLeftPaddingBytes;
    DWORD dwRightPaddingBytes;
    BYTE bPaddingValue;
};

struct CImageProcess_Parameter_ModifyWidth {
    DWORD dwSrcBytesPerLine;
    DWORD dwDstBytesPerLine;
    BYTE bPaddingValue;
};

// Blocks of stages that only have a name (the debug dump reads them):
// a flag byte followed by the pixel count.
struct CImageProcess_Parameter_ColorPixel {
    BYTE blColor;
    DWORD Pixel;
};

static_assert(sizeof(CImageProcess_Parameter_Pixel) == 4, "pixel block");
static_assert(sizeof(CImageProcess_Parameter_ColorToGray) == 40, "colour-to-grey block");
static_assert(sizeof(CImageProcess_Parameter_G8ToLineart) == 8, "lineart block");
static_assert(sizeof(CImageProcess_Parameter_G8ToHalftone) == 72, "halftone block");
static_assert(sizeof(CImageProcess_Parameter_YCCToC24) == 1064, "YCC decoder block");
static_assert(sizeof(CImageProcess_Parameter_C24ToQ9YCC) == 32, "YCC encoder block");
static_assert(sizeof(CImageProcess_Parameter_SWGamma) == 776, "gamma block");
static_assert(sizeof(CImageProcess_Parameter_TolvaYCC422ToTrueGray) == 264, "true-grey block");
static_assert(sizeof(CImageProcess_Parameter_Scale) == 32, "scale block");
static_assert(sizeof(CImageProcess_Parameter_CutImage) == 20, "cut block");
static_assert(sizeof(CImageProcess_Parameter_LineDifference) == 16, "line-difference block");
static_assert(sizeof(CImageProcess_Parameter_TolvaCisPack) == 28, "Tolva CIS block");
static_assert(sizeof(CImageProcess_Parameter_KH10RgbCisPack) == 32, "KH10 CIS block");
static_assert(sizeof(CImageProcess_Parameter_HorizontalMirror) == 8, "mirror block");
static_assert(sizeof(CImageProcess_Parameter_LeftRightPadding) == 16, "padding block");
static_assert(sizeof(CImageProcess_Parameter_ModifyWidth) == 12, "width block");

#endif
