// Image description record shared by the JPEG codec library, the scan job
// engine, the backend and the outside image library, plus the two small
// records that travel beside it (DOCUMENTINFO, ExifInfo).
//
// Packed, little-endian (host order); pointers are 8 bytes and unaligned.
// Every writer zero-fills the record before setting fields.
#ifndef NIDATA_H
#define NIDATA_H

#include "ks_base_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Image mode numbers of InImage.ScanMode and OutImage.OutMode (low 7 bits).
#define NI_MODE_BW 0x01
// The mode numbers are single bits, so they can be told apart after masking, but a ScanMode or
// OutMode value must lose its flag bits before it is compared with one of them.
#define NI_MODE_GRAY 0x02
#define NI_MODE_RGB24 0x04
#define NI_MODE_RGBX32 0x08
#define NI_MODE_XRGB32 0x10
// Masking drops the JPEG and compact flags together: an OutMode of 0x2084 gives 0x04, which is
// NI_MODE_RGB24.
#define NI_MODE_MASK 0x7F
#define NI_SCANMODE_JPEG 0x80      // InImage.ScanMode: input is JPEG data
#define NI_OUTMODE_JPEG 0x0080     // OutImage.OutMode: output is JPEG
// This bit lies above the low byte, so it fits OutMode, which is a WORD, and would be lost in a
// BYTE such as ScanMode.
#define NI_OUTMODE_COMPACT 0x2000  // raw input lines are JPEG-compressed while they wait

// OutImage.AutoCrop bits.
#define NI_AUTOCROP_DOCUMENT 0x01
#define NI_AUTOCROP_CANVAS 0x04
#define NI_AUTOCROP_FLATBED 0x20
#define NI_AUTOCROP_BOTH_SIDES 0x40
// The top bit of the BYTE AutoCrop, so there is no room above it for another flag. The bits
// combine by OR: document cropping on both sides is 0x01 | 0x40 = 0x41.
#define NI_AUTOCROP_MULTI 0x80

#pragma pack(push, 1)

typedef struct NIDATA_INIMAGE {
  BYTE ScanType;        // 0 flatbed, 1 front, 2 alternating, 3 rear
  BYTE ScanMode;        // mode number, bit 7 JPEG input
  BYTE BitsPerPixel;
  BYTE SamplePerPixel;
  WORD x;
  WORD y;
  DWORD Pixel;
  DWORD Line;
  WORD CurPages;        // counted from 1
  WORD ScanTypeMaxWidth;
  WORD XRes;
  WORD YRes;
  // A DWORD here, while the BW output settings keep their own BytesPerLine in a WORD, so a value
  // above 65535 cannot be copied there whole.
  DWORD BytesPerLine;
  BYTE ColorFilter;
  BYTE BackgroundColor;
  WORD EOPGap;
  BYTE RefSkewAngle[2];
  BYTE BackgroundType;
  BYTE Reserved1;
} NIDATA_INIMAGE;

typedef struct NIDATA_BW {
  BYTE Mode;
  BYTE AdvDrop;
  BYTE ColorFilter;
  BYTE DropThreshold;
  WORD BytesPerLine;
  BYTE BackgroundColor;
  BYTE BWThreshold;
  BYTE DyThreshold;
  BYTE HalftoneSize[2];
  BYTE BitsGTable;
  // Only the address is stored. A plain copy of the record shares the table with the original, and
  // the table has to outlive each copy that still uses it.
  BYTE* HalftoneTable;
  BYTE* TableM;
  BYTE Compression;
  BYTE RDropValue;
  BYTE GDropValue;
  BYTE BDropValue;
  BYTE DropTolerance;
  // The three size bytes lie high byte first, against the host order of the other multi-byte
  // fields, so the value is put together byte by byte: 1, 2, 3 gives 65536 + 512 + 3 = 66051. The
  // largest size that fits is 0xFFFFFF.
  BYTE G4SizeHighByte;
  BYTE G4SizeMedianByte;
  BYTE G4SizeLowByte;
} NIDATA_BW;

typedef struct NIDATA_GRAY {
  BYTE Mode;
  BYTE AdvDrop;
  BYTE ColorFilter;
  BYTE DropThreshold;
  BYTE BackgroundLevel;
  BYTE BackgroundColor;
  BYTE Compression;   // 2: JPEG output for an 8-bit image
  BYTE BitsGTable;
  BYTE* TableM;
  BYTE JPEGQuality;   // packed quality byte
  BYTE RDropValue;
  BYTE GDropValue;
  BYTE BDropValue;
  BYTE DropTolerance;
  BYTE Reserved1[11];
} NIDATA_GRAY;

typedef struct NIDATA_COLOR {
  BYTE Mode;
  BYTE IccProfile;
  BYTE BackgroundColorR;
  BYTE BackgroundColorG;
  BYTE BackgroundColorB;
  BYTE Reserved[2];
  BYTE BitsGTable;
  BYTE* TableM;
  BYTE* TableR;
  BYTE* TableG;
  BYTE* TableB;
  // Gray has a field with the same meaning for 8-bit images, so a JPEG request has to be set in
  // the member that matches the depth of the image.
  BYTE Compression;   // 2: JPEG output for a 24- or 32-bit image
  BYTE JPEGQuality;   // packed quality byte
  BYTE Reserved1[2];
} NIDATA_COLOR;

typedef struct NIDATA_RECT16 {
  WORD Left;
  WORD Top;
  WORD Right;
  WORD Bottom;
} NIDATA_RECT16;

// Signed, unlike NIDATA_RECT16, so each side can be negative. Reading these as WORD would turn -1
// into 65535.
typedef struct NIDATA_ADJCROP {
  int16_t Left;
  int16_t Top;
  int16_t Right;
  int16_t Bottom;
} NIDATA_ADJCROP;

typedef struct NIDATA_NOISE {
  signed char isZeroBlack;
  BYTE ratio;
  BYTE dotsNumber;
} NIDATA_NOISE;

typedef struct NIDATA_AO {
  BYTE AOMode;
  WORD AreaLeft;
  WORD AreaTop;
  WORD AreaRight;
  WORD AreaBottom;
} NIDATA_AO;

typedef struct NIDATA_JPEG {
  WORD JPEGDecodePosY;   // first line of a strip to decode
  WORD JPEGDecodeLines;  // lines of the strip; both 0 mean the whole image
} NIDATA_JPEG;

typedef struct NIDATA_FORMLINE {
  BYTE byteLineTypeBeRemoved;
  int16_t sLinePixelLengthIn300Dpi;
} NIDATA_FORMLINE;

// One byte whose meaning depends on the operation.
typedef union NIDATA_MASK {
  // The members share one byte, so setting one overwrites the others, and nothing in the union
  // records which meaning applies.
  BYTE BackgroundSensitivity;
  BYTE UnsharpMskSensitivity;
  BYTE FilterMaskSize;
} NIDATA_MASK;

// BW, Gray and Color are separate members, not a union, so settings for one kind of output leave
// the others untouched. The members follow each other without padding, which puts many WORD and
// DWORD fields at odd addresses; access them through the packed type and not through an ordinary
// pointer to the field.
typedef struct NIDATA_OUTIMAGE {
  WORD OutMode;
  BYTE ACThreshold;
  WORD Option;
  NIDATA_BW BW;
  NIDATA_GRAY Gray;
  NIDATA_COLOR Color;
  BYTE Merge2Side;
  BYTE Despeckle;
  BYTE AutoCrop;
  BYTE Rotate;
  DWORD ImageWidth;
  DWORD ImageHeight;
  DWORD RefBlankSize;
  BYTE BlankPageDetect;
  BYTE BlankThreshold;
  BYTE HoleRemoval;
  // The two ranges overlap: a value of 5 is valid as either id, so the byte alone does not tell
  // which one it is.
  BYTE InternalUse;     // crop id 1..8 or image id 1..64 tying calls together
  BYTE BackgroundSmooth;
  BYTE Filter;
  NIDATA_MASK Mask;
  BYTE EdgeCleanup;
  NIDATA_RECT16 Edge;
  NIDATA_ADJCROP AdjCrop;
  NIDATA_NOISE Noise;
  NIDATA_AO AO;
  NIDATA_JPEG Jpeg;
  NIDATA_FORMLINE FormLineRemoval;
  BYTE BadPixelRemoval;
  // Room for new fields: whatever is added before it must be taken off this array, or the record
  // grows past 269 bytes. A new WORD would leave 26.
  BYTE Reserved[28];
} NIDATA_OUTIMAGE;

typedef struct NIDATA {
  DWORD Size;       // not set or read by any code (left 0)
  // Two identifiers of up to four hex digits take 8 characters and a terminator. 0x1234 and 0x0ABC
  // give "12340ABC"; the zero padding keeps the boundary between them at the fifth character.
  char Model[24];   // "%04X%04X", product then vendor identifier
  NIDATA_INIMAGE InImage;
  // With this pointer typedef, "const pLNIDATA" makes the pointer constant, not the record it
  // points to.
  NIDATA_OUTIMAGE OutImage;
} NIDATA, *pLNIDATA;

typedef struct DOCUMENTINFO {
  float fSkewedAngle;
  WORD wBadPixelsCount;
  char Reserved[254];
} DOCUMENTINFO, *pLDOCUMENTINFO;

// Text that is to stay zero-terminated can have at most 255 characters. Exif strings have no such
// limit, so longer ones must be cut.
#define EXIFINFO_TEXT_SIZE 256

typedef struct ExifInfo {
  char Software[EXIFINFO_TEXT_SIZE];  // Exif IFD0 tag 0x0131
  char Artist[EXIFINFO_TEXT_SIZE];    // Exif IFD0 tag 0x013B
} ExifInfo;

#pragma pack(pop)

#ifdef __cplusplus
}
#endif

// --- layout checks ----------------------------------------------------------
KS_ASSERT_SIZE(NIDATA, 269);
KS_ASSERT_SIZE(NIDATA_INIMAGE, 36);
KS_ASSERT_SIZE(NIDATA_OUTIMAGE, 205);
KS_ASSERT_SIZE(NIDATA_BW, 36);
KS_ASSERT_SIZE(NIDATA_GRAY, 32);
KS_ASSERT_SIZE(NIDATA_COLOR, 44);
// Offsets are checked as well as sizes because swapping two fields of equal width, such as XRes
// and YRes, leaves every size unchanged.
KS_ASSERT_OFFSET(NIDATA, Model, 4);
KS_ASSERT_OFFSET(NIDATA, InImage, 28);
KS_ASSERT_OFFSET(NIDATA, InImage.ScanMode, 29);
KS_ASSERT_OFFSET(NIDATA, InImage.BitsPerPixel, 30);
KS_ASSERT_OFFSET(NIDATA, InImage.SamplePerPixel, 31);
KS_ASSERT_OFFSET(NIDATA, InImage.x, 32);
KS_ASSERT_OFFSET(NIDATA, InImage.y, 34);
KS_ASSERT_OFFSET(NIDATA, InImage.Pixel, 36);
KS_ASSERT_OFFSET(NIDATA, InImage.Line, 40);
KS_ASSERT_OFFSET(NIDATA, InImage.CurPages, 44);
KS_ASSERT_OFFSET(NIDATA, InImage.ScanTypeMaxWidth, 46);
KS_ASSERT_OFFSET(NIDATA, InImage.XRes, 48);
KS_ASSERT_OFFSET(NIDATA, InImage.YRes, 50);
KS_ASSERT_OFFSET(NIDATA, InImage.BytesPerLine, 52);
KS_ASSERT_OFFSET(NIDATA, InImage.ColorFilter, 56);
KS_ASSERT_OFFSET(NIDATA, InImage.BackgroundColor, 57);
KS_ASSERT_OFFSET(NIDATA, InImage.EOPGap, 58);
KS_ASSERT_OFFSET(NIDATA, InImage.RefSkewAngle, 60);
KS_ASSERT_OFFSET(NIDATA, InImage.BackgroundType, 62);
KS_ASSERT_OFFSET(NIDATA, InImage.Reserved1, 63);
// From here on the offsets still count from the start of NIDATA, so the position inside
// NIDATA_OUTIMAGE is the number less 64.
KS_ASSERT_OFFSET(NIDATA, OutImage, 64);
KS_ASSERT_OFFSET(NIDATA, OutImage.ACThreshold, 66);
KS_ASSERT_OFFSET(NIDATA, OutImage.Option, 67);
KS_ASSERT_OFFSET(NIDATA, OutImage.BW, 69);
KS_ASSERT_OFFSET(NIDATA, OutImage.BW.BytesPerLine, 73);
KS_ASSERT_OFFSET(NIDATA, OutImage.BW.BackgroundColor, 75);
KS_ASSERT_OFFSET(NIDATA, OutImage.BW.HalftoneSize, 78);
KS_ASSERT_OFFSET(NIDATA, OutImage.BW.BitsGTable, 80);
KS_ASSERT_OFFSET(NIDATA, OutImage.BW.HalftoneTable, 81);
KS_ASSERT_OFFSET(NIDATA, OutImage.BW.TableM, 89);
KS_ASSERT_OFFSET(NIDATA, OutImage.BW.Compression, 97);
KS_ASSERT_OFFSET(NIDATA, OutImage.BW.G4SizeLowByte, 104);
KS_ASSERT_OFFSET(NIDATA, OutImage.Gray, 105);
KS_ASSERT_OFFSET(NIDATA, OutImage.Gray.BackgroundColor, 110);
KS_ASSERT_OFFSET(NIDATA, OutImage.Gray.Compression, 111);
KS_ASSERT_OFFSET(NIDATA, OutImage.Gray.TableM, 113);
KS_ASSERT_OFFSET(NIDATA, OutImage.Gray.JPEGQuality, 121);
KS_ASSERT_OFFSET(NIDATA, OutImage.Gray.Reserved1, 126);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color, 137);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color.BackgroundColorR, 139);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color.BitsGTable, 144);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color.TableM, 145);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color.TableR, 153);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color.TableG, 161);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color.TableB, 169);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color.Compression, 177);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color.JPEGQuality, 178);
KS_ASSERT_OFFSET(NIDATA, OutImage.Color.Reserved1, 179);
KS_ASSERT_OFFSET(NIDATA, OutImage.Merge2Side, 181);
KS_ASSERT_OFFSET(NIDATA, OutImage.Despeckle, 182);
KS_ASSERT_OFFSET(NIDATA, OutImage.AutoCrop, 183);
KS_ASSERT_OFFSET(NIDATA, OutImage.Rotate, 184);
KS_ASSERT_OFFSET(NIDATA, OutImage.ImageWidth, 185);
KS_ASSERT_OFFSET(NIDATA, OutImage.ImageHeight, 189);
KS_ASSERT_OFFSET(NIDATA, OutImage.RefBlankSize, 193);
KS_ASSERT_OFFSET(NIDATA, OutImage.BlankPageDetect, 197);
KS_ASSERT_OFFSET(NIDATA, OutImage.BlankThreshold, 198);
KS_ASSERT_OFFSET(NIDATA, OutImage.HoleRemoval, 199);
KS_ASSERT_OFFSET(NIDATA, OutImage.InternalUse, 200);
KS_ASSERT_OFFSET(NIDATA, OutImage.BackgroundSmooth, 201);
KS_ASSERT_OFFSET(NIDATA, OutImage.Filter, 202);
KS_ASSERT_OFFSET(NIDATA, OutImage.Mask, 203);
KS_ASSERT_OFFSET(NIDATA, OutImage.EdgeCleanup, 204);
// An offset, 64 + 141, which only happens to equal the size of NIDATA_OUTIMAGE.
KS_ASSERT_OFFSET(NIDATA, OutImage.Edge, 205);
KS_ASSERT_OFFSET(NIDATA, OutImage.AdjCrop, 213);
KS_ASSERT_OFFSET(NIDATA, OutImage.Noise, 221);
KS_ASSERT_OFFSET(NIDATA, OutImage.AO, 224);
KS_ASSERT_OFFSET(NIDATA, OutImage.AO.AreaBottom, 231);
KS_ASSERT_OFFSET(NIDATA, OutImage.Jpeg, 233);
KS_ASSERT_OFFSET(NIDATA, OutImage.Jpeg.JPEGDecodeLines, 235);
KS_ASSERT_OFFSET(NIDATA, OutImage.FormLineRemoval, 237);
KS_ASSERT_OFFSET(NIDATA, OutImage.FormLineRemoval.sLinePixelLengthIn300Dpi, 238);
KS_ASSERT_OFFSET(NIDATA, OutImage.BadPixelRemoval, 240);
// The 28 reserved bytes run from 241 to the end of the record at 269, so no field follows them.
KS_ASSERT_OFFSET(NIDATA, OutImage.Reserved, 241);

// 4 + 2 + 254 bytes; a field carved out of Reserved has to shorten it by its own size.
KS_ASSERT_SIZE(DOCUMENTINFO, 260);
KS_ASSERT_OFFSET(DOCUMENTINFO, wBadPixelsCount, 4);
KS_ASSERT_OFFSET(DOCUMENTINFO, Reserved, 6);
KS_ASSERT_SIZE(ExifInfo, 512);
KS_ASSERT_OFFSET(ExifInfo, Artist, 256);

#endif
