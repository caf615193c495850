// Records of the older flat driver interface (ksmfp and the backend).
//
// All records are packed, multi-byte fields in host order; the caller
// allocates every record and the driver reads or fills it during the call.
// Character fields are not necessarily zero-terminated: a text that fills its
// field has no terminator.
#ifndef FLAT_RECORDS_H
#define FLAT_RECORDS_H

#include "ks_base_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

// Scan request (69 bytes). Area positions and sizes in 1/300 inch.
typedef struct SCANPARAMETER {
  WORD Left;
  WORD Top;
  // The area's unit is fixed and does not follow XRes or YRes: 8.5 by 11 inches is Width 2550 and
  // Length 3300 at any resolution.
  WORD Width;
  // As a 16-bit field this reaches at most 65535, about 218 inches. HiWordLength sits apart from
  // it at offset 47, so the two cannot be read or written as one DWORD.
  WORD Length;
  WORD PixelNum;
  WORD LineNum;
  // The numbering jumps from 2 to 4, so a table indexed by this value needs five slots, and a
  // plain range test would let the unlisted 3 through.
  BYTE ScanMode;       // 0 lineart, 1 halftone, 2 grey, 4 colour
  BYTE ScanMethod;     // 0 flatbed, 1 feeder front, 4 both sides, 5 rear
  BYTE BitsPerPixel;
  BYTE ScanSpeed;
  // Spelled signed because the signedness of plain char differs between platforms; where char is
  // unsigned, -1 would read as 255.
  signed char Contrast;
  signed char Brightness;
  // Both 0 and 1 select the first pattern, so handle 0 before subtracting one for an array index;
  // 0 - 1 stored back in a BYTE gives 255.
  BYTE HTPatternNo;    // counted from 1 (0: first pattern)
  BYTE Highlight;
  BYTE Shadow;
  BYTE ColorFilter;
  BYTE Invert;
  BYTE IntelligentMultiFeedStyle;
  WORD ExtScanParam;
  WORD RExposure;
  WORD GExposure;
  WORD BExposure;
  WORD XRes;
  WORD YRes;
  WORD RGain;
  WORD GGain;
  WORD BGain;
  int16_t lensPosition;
  BYTE byBackgroundLines;
  BYTE byTotalpages;
  BYTE CompressionArgument;
  // Lies at odd offset 47, after three single bytes at 44 to 46. Access it through the record: a
  // WORD pointer to it would be misaligned.
  WORD HiWordLength;
  WORD HiWordLineNum;
  signed char UltraSonicIntension;
  DWORD ExtScanParam2;
  // Keeps EnableBatchScan at offset 62. A new field placed here must shorten the array by its own
  // size, or every later field moves.
  BYTE Reserved[6];
  BYTE EnableBatchScan;
  // Counts four times finer than the scan area: 11 inches is 13200 here but 3300 in Length. The
  // largest value, 65535, is about 54.6 inches.
  WORD wPaperLength;   // 1/1200 inch, 0 none
  WORD ExtIndex;
  WORD ExtSize;
} SCANPARAMETER, *LPSCANPARAMETER;

// Ability record (44 bytes).
typedef struct SCANNERABILITY {
  // A model text of exactly eight characters runs straight into FirmwareVersion at offset 8, so
  // copy or print it with an explicit limit of 8 rather than as a C string.
  char Model[8];
  char FirmwareVersion[4];
  WORD OpticalRes;
  WORD MaxXRes;
  WORD MaxYRes;
  BYTE DataWidth;
  BYTE HasExtendAbility;
  BYTE ImageType;
  BYTE ScanMethod;
  WORD FlatbedMaxWidth;
  WORD FlatbedMaxLength;
  WORD ADFMaxWidth;
  WORD ADFMaxLength;
  BYTE Reserved2;
  BYTE HalftoneNum;
  BYTE HighShadow;
  BYTE Invert;
  WORD TransparencyMaxWidth;
  WORD TransparencyMaxLength;
  BYTE VersionOfExtendAbility;
  WORD SizeOfExtendAbility;
  BYTE Reserved3[3];
} SCANNERABILITY, *LPSCANNERABILITY;

// Extended ability record (142 bytes).
typedef struct SCANNERABILITYEX {
  // The text fields are BYTE arrays and wider than their counterparts in SCANNERABILITY (model 20
  // against 8 bytes, firmware 8 against 4). ImageType and ScanMethod are WORDs here and BYTEs
  // there, so copy between the two records field by field, never as a block.
  BYTE VendorName[12];
  BYTE ModelName[20];
  BYTE FirmwareVersion[8];
  BYTE PortType[12];
  BYTE PortAddress[8];
  BYTE HalftoneIndex[8];
  DWORD ScannerCapability;
  DWORD DriverFunctionSupport;
  DWORD ReserveA;
  WORD FlatbedMaxWidth;
  WORD FlatbedMaxLength;
  WORD ADFMaxWidth;
  WORD ADFMaxLength;
  WORD OpticalRes;
  WORD MaxGrayXRes;
  WORD MaxGrayYRes;
  WORD MaxColorXRes;
  WORD MaxColorYRes;
  WORD ImageType;
  WORD ScanMethod;
  WORD ReserveB;
  BYTE ChannelsPerPixel;
  BYTE BitsPerChannel;
  BYTE HalftoneNum;
  BYTE ErrorDiffusionNum;
  BYTE LineartPixelBound;
  BYTE GrayPixelBound;
  BYTE ColorPixelBound;
  BYTE HalftonePixelBound;
  BYTE ErrorDiffusionPixelBound;
  BYTE Gray4bitsPixelBound;
  DWORD ScannerCapability2;
  DWORD DriverFunctionSupport2;
  WORD TransparencyMaxWidth;
  WORD TransparencyMaxLength;
  WORD MaxShadingTarget;
  BYTE ButtonNumber;
  WORD ExtIndex;
  BYTE YCbCrCapability;
  BYTE UltraSonicSensorCount;
  DWORD ScannerCapability3;
  BYTE bLightSource;
  BYTE bBackgroundColor;
  BYTE Reserved[3];
} SCANNERABILITYEX, *LPSCANNERABILITYEX;

// Non-volatile counters and settings (128 bytes).
typedef struct NVMDATA {
  DWORD PadScanCount;
  DWORD ADFSingleModeScanCount;
  DWORD ADFDuplexModeScanCount;
  DWORD FlatbedScanCount;
  WORD LeadingEdgeFlatbed;
  WORD SideEdgeFlatbed;
  WORD LeadingEdgeADFFrontPage;
  WORD SideEdgeADFFrontPage;
  WORD LeadingEdgeADFRearPage;
  WORD SideEdgeADFRearPage;
  // Dates are three separate WORDs in the order month, day, year; the first-scan date below uses
  // the same order.
  WORD BornMonth;
  WORD BornDay;
  WORD BornYear;
  WORD FirstScanMonth;
  WORD FirstScanDay;
  WORD FirstScanYear;
  WORD VerticalMagnification;
  WORD HorizontalMagnification;
  BYTE CCDType;
  BYTE ScanSpeed;
  BYTE SN[24];
  WORD PowerSavingTime;
  BYTE AutoFeed;
  // AutoFeed is a single byte at offset 72, which puts this and the next two counters at 73, 77
  // and 81, none of them aligned for a DWORD.
  DWORD RollerCount;
  DWORD MultifeedCount;
  DWORD JamCount;
  BYTE ReserveForFirmware;
  BYTE IdentifyInfo[16];
  BYTE FormalName[16];
  BYTE FunctionCode;
  BYTE PreFeed;
  BYTE PreFeedTime;
  BYTE ButtonNumber;
  WORD PowerOffTime;
  // Signed, unlike the DWORD counters above: the bit pattern 0xFFFFFFFF reads as -1 here and as
  // 4294967295 there.
  int32_t PrintOutCount;
} NVMDATA, *LPNVMDATA;

// One read request of ReadScanEx (36 bytes).
typedef struct IO_STATUS {
  // The record has no separate capacity field, so the memory behind this pointer has to match
  // dwRequestedBytes. With 2550 bytes per line, a request for 100 lines is 255000 bytes.
  BYTE* pBuffer;
  DWORD dwRequestedBytes;  // a whole number of lines
  DWORD dwEffectiveLines;  // out
  DWORD dwEffectiveBytes;  // out
  BYTE Reserved[16];
} IO_STATUS, *LPIO_STATUS;

// Extended read record of ReadScanEx2 (80 bytes).
typedef int (*IO_STATUS_FUNC)(DWORD);

// The fields fall on their natural boundaries even without packing, with the pointers at 8, 16 and
// 40. Packing still lowers the type's alignment to 1, so a record's own address need not be a
// multiple of 8.
typedef struct IO_STATUS2 {
  DWORD dwSize;
  DWORD dwFlags;
  BYTE* pBuffer;
  BYTE* pBufferRear;
  // The only buffer size in the record, although there are two buffer pointers.
  DWORD dwBufferSize;
  DWORD dwReturnSize;
  DWORD dwEffectiveSize;
  DWORD dwEffectiveOffset;
  // The callback receives one DWORD and no context pointer, so any state it needs must be
  // reachable in some other way, such as a static variable. Its type is declared inside the extern
  // "C" block, so it names a function with C linkage.
  IO_STATUS_FUNC status_func;
  BYTE bStatus[4];
  DWORD dwResultLength;
  WORD wJPEGDRI;
  WORD wResultWidth;
  BYTE Reserved[20];
} IO_STATUS2, *LPIO_STATUS2;

// Button records, taken by the flat interface (24 and 16 bytes).
typedef struct BUTTONINFO {
  DWORD Ability1;
  WORD ReservedA;
  WORD MapIndex;
  BYTE Reserved[16];
} BUTTONINFO, *LPBUTTONINFO;

// Made of bytes only (1 + 5 + 1 + 9 = 16), so neither packing nor byte order affects it.
typedef struct READBUTTONINDEX {
  BYTE PressState;
  BYTE ButtonIndex[5];
  BYTE FuncNum;
  BYTE Reserved[9];
} READBUTTONINDEX, *LPREADBUTTONINDEX;

// Batch-feeding limits of SetBatchScanParameter (32 bytes).
typedef struct BatchScanParameter {
  DWORD dwReferencePageCount;
  DWORD dwMaximumCachePage;
  DWORD dwMaximumCacheSize;
  // Upper half of a 64-bit size whose lower half is dwMaximumCacheSize: 0x180000000 is stored as 1
  // here and 0x80000000 there. To join them, widen this half to QWORD before shifting, since
  // shifting a 32-bit value by 32 is undefined.
  DWORD dwMaximumCacheSizeHighDWORD;
  BYTE Reserved[16];
} BatchScanParameter, *LPBatchScanParameter;

#pragma pack(pop)

#ifdef __cplusplus
}
#endif

// --- layout checks ----------------------------------------------------------
KS_ASSERT_SIZE(SCANPARAMETER, 69);
// The size check alone would miss two fields of equal width changing places, such as PixelNum and
// LineNum; the offset checks catch that. A deliberate layout change has to update both kinds.
KS_ASSERT_OFFSET(SCANPARAMETER, PixelNum, 8);
KS_ASSERT_OFFSET(SCANPARAMETER, LineNum, 10);
KS_ASSERT_OFFSET(SCANPARAMETER, ScanMode, 12);
KS_ASSERT_OFFSET(SCANPARAMETER, ScanMethod, 13);
KS_ASSERT_OFFSET(SCANPARAMETER, BitsPerPixel, 14);
KS_ASSERT_OFFSET(SCANPARAMETER, Contrast, 16);
KS_ASSERT_OFFSET(SCANPARAMETER, HTPatternNo, 18);
KS_ASSERT_OFFSET(SCANPARAMETER, ColorFilter, 21);
KS_ASSERT_OFFSET(SCANPARAMETER, IntelligentMultiFeedStyle, 23);
KS_ASSERT_OFFSET(SCANPARAMETER, ExtScanParam, 24);
KS_ASSERT_OFFSET(SCANPARAMETER, RExposure, 26);
KS_ASSERT_OFFSET(SCANPARAMETER, XRes, 32);
KS_ASSERT_OFFSET(SCANPARAMETER, YRes, 34);
KS_ASSERT_OFFSET(SCANPARAMETER, RGain, 36);
KS_ASSERT_OFFSET(SCANPARAMETER, lensPosition, 42);
KS_ASSERT_OFFSET(SCANPARAMETER, byBackgroundLines, 44);
KS_ASSERT_OFFSET(SCANPARAMETER, byTotalpages, 45);
KS_ASSERT_OFFSET(SCANPARAMETER, CompressionArgument, 46);
// An odd offset for a WORD is possible only with packing; natural alignment would move this field
// to 48 and shift all that follow.
KS_ASSERT_OFFSET(SCANPARAMETER, HiWordLength, 47);
KS_ASSERT_OFFSET(SCANPARAMETER, HiWordLineNum, 49);
KS_ASSERT_OFFSET(SCANPARAMETER, UltraSonicIntension, 51);
KS_ASSERT_OFFSET(SCANPARAMETER, ExtScanParam2, 52);
KS_ASSERT_OFFSET(SCANPARAMETER, Reserved, 56);
KS_ASSERT_OFFSET(SCANPARAMETER, EnableBatchScan, 62);
KS_ASSERT_OFFSET(SCANPARAMETER, wPaperLength, 63);
KS_ASSERT_OFFSET(SCANPARAMETER, ExtIndex, 65);
// The last field ends the record: 67 + 2 = 69.
KS_ASSERT_OFFSET(SCANPARAMETER, ExtSize, 67);

KS_ASSERT_SIZE(SCANNERABILITY, 44);
KS_ASSERT_OFFSET(SCANNERABILITY, FirmwareVersion, 8);
KS_ASSERT_OFFSET(SCANNERABILITY, OpticalRes, 12);
KS_ASSERT_OFFSET(SCANNERABILITY, DataWidth, 18);
KS_ASSERT_OFFSET(SCANNERABILITY, ScanMethod, 21);
KS_ASSERT_OFFSET(SCANNERABILITY, FlatbedMaxWidth, 22);
KS_ASSERT_OFFSET(SCANNERABILITY, ADFMaxLength, 28);
KS_ASSERT_OFFSET(SCANNERABILITY, Reserved2, 30);
KS_ASSERT_OFFSET(SCANNERABILITY, TransparencyMaxWidth, 34);
KS_ASSERT_OFFSET(SCANNERABILITY, VersionOfExtendAbility, 38);
// The single version byte at 38 puts this WORD at 39; its two bytes and the three of Reserved3
// complete the 44.
KS_ASSERT_OFFSET(SCANNERABILITY, SizeOfExtendAbility, 39);
KS_ASSERT_OFFSET(SCANNERABILITY, Reserved3, 41);

KS_ASSERT_SIZE(SCANNERABILITYEX, 142);
KS_ASSERT_OFFSET(SCANNERABILITYEX, ModelName, 12);
KS_ASSERT_OFFSET(SCANNERABILITYEX, FirmwareVersion, 32);
KS_ASSERT_OFFSET(SCANNERABILITYEX, PortType, 40);
KS_ASSERT_OFFSET(SCANNERABILITYEX, PortAddress, 52);
KS_ASSERT_OFFSET(SCANNERABILITYEX, HalftoneIndex, 60);
KS_ASSERT_OFFSET(SCANNERABILITYEX, ScannerCapability, 68);
KS_ASSERT_OFFSET(SCANNERABILITYEX, DriverFunctionSupport, 72);
KS_ASSERT_OFFSET(SCANNERABILITYEX, FlatbedMaxWidth, 80);
KS_ASSERT_OFFSET(SCANNERABILITYEX, OpticalRes, 88);
KS_ASSERT_OFFSET(SCANNERABILITYEX, ImageType, 98);
KS_ASSERT_OFFSET(SCANNERABILITYEX, ScanMethod, 100);
KS_ASSERT_OFFSET(SCANNERABILITYEX, ChannelsPerPixel, 104);
KS_ASSERT_OFFSET(SCANNERABILITYEX, HalftoneNum, 106);
KS_ASSERT_OFFSET(SCANNERABILITYEX, LineartPixelBound, 108);
KS_ASSERT_OFFSET(SCANNERABILITYEX, Gray4bitsPixelBound, 113);
KS_ASSERT_OFFSET(SCANNERABILITYEX, ScannerCapability2, 114);
KS_ASSERT_OFFSET(SCANNERABILITYEX, DriverFunctionSupport2, 118);
KS_ASSERT_OFFSET(SCANNERABILITYEX, TransparencyMaxWidth, 122);
KS_ASSERT_OFFSET(SCANNERABILITYEX, MaxShadingTarget, 126);
KS_ASSERT_OFFSET(SCANNERABILITYEX, ButtonNumber, 128);
KS_ASSERT_OFFSET(SCANNERABILITYEX, ExtIndex, 129);
KS_ASSERT_OFFSET(SCANNERABILITYEX, YCbCrCapability, 131);
KS_ASSERT_OFFSET(SCANNERABILITYEX, UltraSonicSensorCount, 132);
// Two single bytes at 131 and 132 precede this DWORD, hence the odd offset.
KS_ASSERT_OFFSET(SCANNERABILITYEX, ScannerCapability3, 133);
KS_ASSERT_OFFSET(SCANNERABILITYEX, bLightSource, 137);
KS_ASSERT_OFFSET(SCANNERABILITYEX, bBackgroundColor, 138);
KS_ASSERT_OFFSET(SCANNERABILITYEX, Reserved, 139);

KS_ASSERT_SIZE(NVMDATA, 128);
KS_ASSERT_OFFSET(NVMDATA, LeadingEdgeFlatbed, 16);
KS_ASSERT_OFFSET(NVMDATA, BornMonth, 28);
KS_ASSERT_OFFSET(NVMDATA, FirstScanYear, 38);
KS_ASSERT_OFFSET(NVMDATA, VerticalMagnification, 40);
KS_ASSERT_OFFSET(NVMDATA, CCDType, 44);
// The 24 bytes of SN run from 46 to 69, so PowerSavingTime follows at 70 with no room for a
// terminator in between.
KS_ASSERT_OFFSET(NVMDATA, SN, 46);
KS_ASSERT_OFFSET(NVMDATA, PowerSavingTime, 70);
KS_ASSERT_OFFSET(NVMDATA, AutoFeed, 72);
KS_ASSERT_OFFSET(NVMDATA, RollerCount, 73);
KS_ASSERT_OFFSET(NVMDATA, MultifeedCount, 77);
KS_ASSERT_OFFSET(NVMDATA, JamCount, 81);
KS_ASSERT_OFFSET(NVMDATA, ReserveForFirmware, 85);
KS_ASSERT_OFFSET(NVMDATA, IdentifyInfo, 86);
KS_ASSERT_OFFSET(NVMDATA, FormalName, 102);
KS_ASSERT_OFFSET(NVMDATA, FunctionCode, 118);
KS_ASSERT_OFFSET(NVMDATA, ButtonNumber, 121);
KS_ASSERT_OFFSET(NVMDATA, PowerOffTime, 122);
KS_ASSERT_OFFSET(NVMDATA, PrintOutCount, 124);

// 8 + 3 * 4 + 16 = 36, which counts on 8-byte pointers. Unpacked, the size would round up to 40.
// In an array the second record starts at 36, so its pBuffer is not 8-byte aligned.
KS_ASSERT_SIZE(IO_STATUS, 36);
KS_ASSERT_OFFSET(IO_STATUS, dwRequestedBytes, 8);
KS_ASSERT_OFFSET(IO_STATUS, dwEffectiveLines, 12);
KS_ASSERT_OFFSET(IO_STATUS, dwEffectiveBytes, 16);
KS_ASSERT_OFFSET(IO_STATUS, Reserved, 20);

KS_ASSERT_SIZE(IO_STATUS2, 80);
KS_ASSERT_OFFSET(IO_STATUS2, pBuffer, 8);
KS_ASSERT_OFFSET(IO_STATUS2, pBufferRear, 16);
KS_ASSERT_OFFSET(IO_STATUS2, dwBufferSize, 24);
KS_ASSERT_OFFSET(IO_STATUS2, dwReturnSize, 28);
KS_ASSERT_OFFSET(IO_STATUS2, dwEffectiveSize, 32);
KS_ASSERT_OFFSET(IO_STATUS2, dwEffectiveOffset, 36);
KS_ASSERT_OFFSET(IO_STATUS2, status_func, 40);
KS_ASSERT_OFFSET(IO_STATUS2, bStatus, 48);
KS_ASSERT_OFFSET(IO_STATUS2, dwResultLength, 52);
KS_ASSERT_OFFSET(IO_STATUS2, wJPEGDRI, 56);
KS_ASSERT_OFFSET(IO_STATUS2, wResultWidth, 58);
KS_ASSERT_OFFSET(IO_STATUS2, Reserved, 60);

KS_ASSERT_SIZE(BUTTONINFO, 24);
KS_ASSERT_OFFSET(BUTTONINFO, MapIndex, 6);
KS_ASSERT_OFFSET(BUTTONINFO, Reserved, 8);
KS_ASSERT_SIZE(READBUTTONINDEX, 16);
KS_ASSERT_OFFSET(READBUTTONINDEX, ButtonIndex, 1);
KS_ASSERT_OFFSET(READBUTTONINDEX, FuncNum, 6);
KS_ASSERT_OFFSET(READBUTTONINDEX, Reserved, 7);
KS_ASSERT_SIZE(BatchScanParameter, 32);
KS_ASSERT_OFFSET(BatchScanParameter, dwMaximumCacheSizeHighDWORD, 12);

#endif
