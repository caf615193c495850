// Records of the newer (KS) driver interface.
//
// Every record is packed (byte-aligned, no padding), in host byte order;
// the sizes and offsets below are the interface between the backend and
// ksapi and are pinned by compile-time checks. Versioned records start with
// WORD Version and WORD Size; the driver accepts only Version 200.
#ifndef KSAPI_RECORDS_H
#define KSAPI_RECORDS_H

#include "ks_base_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Fixes the memory layout of the blocks exchanged through the KS calls, and holds no logic of its
// own. Going in are the scan request, the per-side image processing settings, the reset request
// and the host image description; coming back are the device list, the ability, the counters, the
// button state and the finished page. During a page the data arrive through ImageBackFunc, whose
// last argument is a STATUSLIST_VER200. Several calls take these records as void pointers, so the
// compiler cannot catch a wrong record type. A change to a struct has to be made together with its
// checks at the end and with every binary built against it.
#define KS_RECORD_VERSION_200 200

#pragma pack(push, 1)

// ---------------------------------------------------------------------------
// Scan request (116 bytes).
typedef struct SCANPARAMETER_VER200 {
  // Set Version and Size before handing the record over. A request that is merely zeroed carries
  // Version 0, which the driver does not accept.
  WORD Version;              // 200
  WORD Size;                 // 116
  // Left, Top, Width and Length count in 1/BaseRes inch, independent of the scan resolution. With
  // BaseRes 300, a Width of 2550 is 8.5 inches.
  WORD BaseRes;              // unit of Left/Top/Width/Length, dpi
  BYTE Reserved[2];
  DWORD Left;
  DWORD Top;
  DWORD Width;
  DWORD Length;
  WORD XRes;
  WORD YRes;
  // Counted in output pixels, unlike Width, so both must change when XRes changes the picture of
  // the same area. Width 2550 at BaseRes 300 and XRes 600 covers 2550 * 600 / 300 = 5100 pixels;
  // LineNum follows in the same way from Length and YRes.
  DWORD PixelNum;            // pixels per line at XRes
  DWORD LineNum;             // lines at YRes
  // The byte count of a page is BytesPerLine times LineNum. Both are 32-bit, so widen one to 64
  // bits before multiplying: 50000 bytes by 100000 lines is 5000000000, which no longer fits a
  // DWORD.
  DWORD BytesPerLine;
  // Holds two values in one DWORD, so comparing the whole field with a KS_SCANMODE constant fails
  // as soon as a transfer variant is set. Mask it with KS_SCANMODE_MODE_MASK first.
  DWORD ScanMode;            // image mode in the low 24 bits, transfer variant in the high 8
  // A single code and not a set of flags: 5 means rear, not 4 and 1 together. Test it for
  // equality; the ability record has a field of the same name that is a bit mask and needs an AND
  // instead.
  WORD ScanMethod;           // 0 flatbed, 1 feeder front, 2 transparency, 4 duplex, 5 rear
  WORD Compression;
  BYTE BitsPerPixel;
  BYTE SpeedMode;
  // int8_t and not char, because the signedness of plain char depends on the platform. The range
  // is -128 to 127; the neighbouring BYTE fields are unsigned.
  int8_t Contrast;
  int8_t Brightness;
  BYTE DitherIndex;
  BYTE Highlight;
  BYTE Shadow;
  BYTE ColorFilter;
  BYTE Invert;
  // The bits combine: 5 is page by page plus continuous, 3 is page by page plus fixed length. The
  // field sits at the odd offset 57, so access it through the struct or copy it with memcpy
  // instead of forming a WORD pointer to it.
  WORD CtrlMode;             // bit 0 page by page, bit 1 fixed length, bit 2 continuous
  BYTE CacheMode;            // 1 limit by pages, 0 limit by size
  DWORD CacheSize;
  DWORD JobPages;
  DWORD DetectFeedLength;
  BYTE byBackgroundLines;
  BYTE Threshold;
  // The sign flag is the reverse of two's complement, so a cast to a signed 16-bit type gives the
  // wrong direction: 0x8005 is a positive adjustment here but would read as -32763. The crop
  // margins of HWIMAGEPROCPARAMETER_VER200 use bit 15 in the opposite sense, so the two cannot
  // share an encoding helper.
  WORD TuneScanLengthBottom; // bit 15 set for a positive adjustment
  WORD TuneScanLengthTop;
  WORD TuneScanLengthLeft;
  WORD TuneScanLengthRight;
  WORD ShowSelectionsLCD;
  BYTE UltrasonicSensitivity;
  BYTE ThinPaperMode;
  BYTE Reserved1[10];
  // A set of independent KS_EXT0 flags plus one two-bit field. Change single bits with OR and
  // AND-NOT; a plain assignment would drop the options set earlier.
  DWORD ExtParam0;
  DWORD ExtParam1;
  DWORD ExtParam2;
  DWORD ExtParam3;
  DWORD ExtParam4;
} SCANPARAMETER_VER200, *LPSCANPARAMETER_VER200;

// Image modes of ScanMode's low 24 bits.
#define KS_SCANMODE_LINEART 0
// The modes are consecutive numbers, not flags. Mode 5 is error diffusion and has nothing to do
// with 4 (color) or 1 (halftone), so bit tests on them give wrong answers.
#define KS_SCANMODE_HALFTONE 1
#define KS_SCANMODE_GRAY 2
#define KS_SCANMODE_LINEART_DYNAMIC 3
#define KS_SCANMODE_COLOR 4
#define KS_SCANMODE_ERROR_DIFFUSION 5
#define KS_SCANMODE_INFRARED 6
#define KS_SCANMODE_ULTRAVIOLET 7
// Strips the transfer variant from ScanMode: 0x02000004 & 0x00FFFFFF leaves 4, which is color.
#define KS_SCANMODE_MODE_MASK 0x00FFFFFFu
// Yields the transfer variant: 0x02000004 >> 24 is 2. The cast comes before the shift so that a
// signed argument with its top bit set is not sign-extended into a negative result.
#define KS_SCANMODE_FORMAT(mode) (((DWORD)(mode)) >> 24)

// ExtParam0 bits the backend sets or the driver reads.
#define KS_EXT0_EJECT_OPPOSITE 0x00000001u
#define KS_EXT0_ULTRASONIC_DETECT 0x00000008u
// Covers bits 4 and 5, a value from 0 to 3 and not two switches. Shift right by 4 after masking:
// 0x20 becomes 2. To store a new value, clear the mask first, or the old bits would mix with the
// new ones.
#define KS_EXT0_MULTIFEED_REACTION_MASK 0x00000030u
#define KS_EXT0_LONG_PAPER 0x00000400u
#define KS_EXT0_IMPRINTER_KEEP_HEAD 0x00004000u
#define KS_EXT0_STOP_EJECT_AFTER_LENGTH 0x00008000u

// ---------------------------------------------------------------------------
// Hardware image processing for one side (132 bytes).
typedef struct HWIMAGEPROCPARAMETER_VER200 {
  // Describes one side only, so settings that differ between front and rear need two records. Each
  // needs its own Version and Size.
  WORD Version;  // 200
  WORD Size;     // 132
  BYTE AutoColor;
  BYTE BlurLevel;
  BYTE SharpenLevel;
  BYTE RemoveBG;
  BYTE BlankDetect;
  BYTE Hori_MagSwitch;
  BYTE Ver_MagSwitch;
  BYTE WatermarkSwitch;
  BYTE ImageMode;
  BYTE AutoOrientation;
  BYTE CropDeskew;
  // The four margins run bottom, right, top, left, whereas the TuneScanLength fields of the scan
  // request run bottom, top, left, right. Copy them by name; a block copy between the two would
  // swap edges, besides getting the sign flag wrong.
  WORD CropDeskewMarginBottom;  // bit 15 set for a negative margin
  WORD CropDeskewMarginRight;
  WORD CropDeskewMarginTop;
  WORD CropDeskewMarginLeft;
  BYTE Rotate;
  DWORD ImageWidthResize;
  DWORD ImageHeightResize;
  BYTE CropBgPaddingR;
  BYTE CropBgPaddingG;
  BYTE CropBgPaddingB;
  BYTE EraseVerticalLine;
  BYTE Descreen;
  BYTE ColorMatrix;
  BYTE CropCarrierSheetMode;
  // Fills the record from offset 39 up to 132 bytes. A new field must be taken out of this array
  // byte for byte, so that the size and the earlier offsets stay as they are.
  BYTE Reserved[93];
} HWIMAGEPROCPARAMETER_VER200, *LPHWIMAGEPROCPARAMETER_VER200;

// ---------------------------------------------------------------------------
// The finished page (64 bytes).
typedef struct IMAGEINFORMATION_VER200 {
  // KSRequestImageInfo fills this record. The caller may pass its own block, which must hold all
  // 64 bytes, or a null *Record to have one allocated.
  WORD Version;  // 200
  WORD Size;     // 64
  DWORD Width;
  DWORD Height;
  DWORD ImageSize;
  DWORD BytesPerLine;
  DWORD ScanMode;
  WORD JPEGDRI;
  BYTE Reserved[38];
} IMAGEINFORMATION_VER200, *LPIMAGEINFORMATION_VER200;

// ---------------------------------------------------------------------------
// Reset request (8 bytes): level 0 re-initialises, 1 sends the reset command.
typedef struct RESETPARAMETER {
  // This record carries no Version or Size, so nothing in it identifies its layout. The level is
  // the first byte.
  BYTE Level;
  BYTE Reserved[7];
} RESETPARAMETER, *LPRESETPARAMETER;

// One entry of the device's long-page table (6 bytes).
typedef struct LONGPAGELENGTHINDEX {
  BYTE Description;
  // Scaled by ten so that a resolution fits one byte: 30 stands for 300 dpi and the largest
  // possible value is 2550 dpi. Multiply by 10 before comparing with XRes or YRes, and compare
  // only with multiples of ten.
  BYTE ResDivideTen;  // resolution / 10
  DWORD Length;       // longest page in pixels at that resolution
} LONGPAGELENGTHINDEX, *LPLONGPAGELENGTHINDEX;

// ---------------------------------------------------------------------------
// Device list: a 10-byte header and one array of 64-byte entries chained in
// array order. Every block (header, entry array, each string) is a block of
// the driver's record registry.
#define KS_DEVLIST_DEVICENAME_SIZE 256
#define KS_DEVLIST_VENDORNAME_SIZE 64
#define KS_DEVLIST_MODELNAME_SIZE 64
#define KS_DEVLIST_SERIALNUMBER_SIZE 128
// Leaves nine characters and a terminator. The longest present labels, "dualusb" and "virtual",
// take eight bytes with their terminator; a longer label than nine characters would need a larger
// block.
#define KS_DEVLIST_INTERFACE_SIZE 10

// The natural offsets already need no padding: seven 8-byte pointers and two DWORDs make 64 bytes.
// This holds only with 64-bit pointers.
typedef struct DEVLIST_ENTRY {
  char* DeviceName;    // 256-byte block: the target identifier
  char* VendorName;    // 64-byte block
  char* ModelName;     // 64-byte block
  char* SerialNumber;  // 128-byte block
  char* Interface;     // 10-byte block: "usb", "scsi", "dualusb", "tcpip", "virtual", "???"
  DWORD VID;
  DWORD PID;
  char* Address;       // always null
  // Use it for walking the list until null. The entries lie in one array, so those after the first
  // are addresses inside a block and must not be released one by one. The struct tag is spelled
  // out because the typedef name does not exist yet at this point.
  struct DEVLIST_ENTRY* Next;
} DEVLIST_ENTRY, *LPDEVLIST_ENTRY;

// Unlike the other versioned records this one has no Size field: the pointer follows directly
// after Version, which gives 2 + 8 = 10 bytes.
typedef struct DEVLIST {
  WORD Version;           // 200
  // Read it through the struct, or with memcpy. A DEVLIST_ENTRY** made from its address would be
  // misaligned, as the field starts at offset 2. Check for null before the first entry is used.
  DEVLIST_ENTRY* pFirst;  // unaligned; null when there is no device
} DEVLIST, *LPDEVLIST;

// ---------------------------------------------------------------------------
// Device ability (242 bytes). The five texts are blocks of the record
// registry owned by the driver.
typedef struct DEVICEABILITY_VER200 {
  WORD Version;  // 200
  WORD Size;     // 242
  // Copying the record copies only the pointers, so both copies refer to the same driver-owned
  // texts. Duplicate the characters if they must outlive the driver's blocks, and do not free them
  // as memory of your own.
  char* pVendorName;
  char* pModelName;
  char* pFWVersion;
  char* pPortType;
  char* pPortAddress;
  // The five 8-byte pointers before it fill offsets 4 to 43, so every offset from here on depends
  // on a 64-bit build.
  WORD BaseRes;
  DWORD FlatbedMaxWidth;
  DWORD FlatbedMaxLength;
  DWORD ADFMaxWidth;
  DWORD ADFMaxLength;
  DWORD XPAMaxWidth;
  DWORD XPAMaxLength;
  // The minimum sizes are WORDs while the maximum sizes are DWORDs. Widen before comparing, and do
  // not read the two groups with one common loop.
  WORD FlatbedMinWidth;
  WORD FlatbedMinLength;
  WORD ADFMinWidth;
  WORD ADFMinLength;
  WORD XPAMinWidth;
  WORD XPAMinLength;
  BYTE Reserved[2];
  BYTE LongPageLengthIndex;
  BYTE Reserved3[3];
  DWORD ImageType;
  DWORD DeviceType;
  DWORD ScanMethod;  // bit mask, not the request's enumeration
  WORD OpticalRes;
  WORD ADFMotorRes;
  WORD FlatbedMotorRes;
  BYTE ResolutionIndex;
  // The index array after it has eight slots, but a BYTE can count to 255. Limit a loop over the
  // entries to eight; the same goes for ErrorDiffusionNum and DiffusionIndex.
  BYTE HalftoneNum;
  BYTE HalftoneIndex[8];
  BYTE ErrorDiffusionNum;
  BYTE DiffusionIndex[8];
  BYTE LineartPixelBound;
  BYTE GrayPixelBound;
  BYTE ColorPixelBound;
  BYTE HalftonePixelBound;
  BYTE DiffusionPixelBound;
  BYTE Gray4bitsPixelBound;
  BYTE ButtonFunctionNumber;
  BYTE UltraSonicSensorCount;
  // Carries values despite its name, so do not clear it or reuse it as spare room.
  BYTE Reserved2[2];  // two further pixel bounds
  BYTE YCbCrCapability;
  WORD MinimumRes;
  BYTE FrontADFBackground_R;
  BYTE FrontADFBackground_G;
  BYTE FrontADFBackground_B;
  BYTE RearADFBackground_R;
  BYTE RearADFBackground_G;
  BYTE RearADFBackground_B;
  BYTE FlatbedBackground_R;
  BYTE FlatbedBackground_G;
  BYTE FlatbedBackground_B;
  BYTE ApplyLearningData;
  BYTE Reserved0[10];
  DWORD ScannerCapability0;
  DWORD ScannerCapability1;
  DWORD ScannerCapability2;
  DWORD ScannerCapability3;
  DWORD ScannerCapability4;
  WORD ShowSelectionsLCD;
  WORD Consumables;
  WORD SlaveOpticalRes;
  BYTE SlaveResolutionIndex;
  BYTE Reserved1[57];
} DEVICEABILITY_VER200, *LPDEVICEABILITY_VER200;

// ---------------------------------------------------------------------------
// Non-volatile records as the caller sees them (host order).
typedef struct NVMDATA_VER100 {
  // The record starts with CtrlID, so the common Version/Size header does not apply: Version is a
  // single byte at offset 2. Code that reads a WORD Version from offset 0 would get CtrlID
  // instead.
  WORD CtrlID;
  BYTE Version;  // 100 for the caller
  // One byte is enough for the 132 bytes of this record. The longer NVMDATA_VER200 needs a WORD
  // here.
  BYTE Size;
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
  // The order is month, day, year, one WORD each, and FirstScanMonth starts a second date in the
  // same order.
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
  // A fixed field of 24 bytes, and the layout reserves no place for a terminator. Copy it with an
  // explicit length and add the terminator yourself; IdentifyInfo and FormalName, 16 bytes each,
  // need the same care.
  BYTE SN[24];
  WORD PowerSavingTime;
  BYTE Reserved;
  DWORD RollerCount;
  DWORD MultifeedCount;
  DWORD JamCount;
  BYTE ReserveForFirmware;
  BYTE IdentifyInfo[16];
  BYTE FormalName[16];
  BYTE byte122;
  BYTE PreFeed;
  BYTE PreFeedTime;
  BYTE FunctionIndex;
  WORD PowerOffTime;
  DWORD PowerOnTime;
} NVMDATA_VER100, *LPNVMDATA_VER100;

typedef struct NVMDATA_VER200 {
  WORD CtrlID;
  BYTE Version;  // 200 for the caller
  // Two bytes wide because 262 does not fit in a BYTE. This moves every following field up by one:
  // PadScanCount is at 5 here and at 4 in NVMDATA_VER100. The older record is therefore no prefix
  // of this one, and converting between them has to go field by field.
  WORD Size;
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
  BYTE Reserved;
  DWORD RollerCount;
  DWORD MultifeedCount;
  DWORD JamCount;
  BYTE ReserveForFirmware;
  BYTE IdentifyInfo[16];
  BYTE FormalName[16];
  // The name matches the offset in NVMDATA_VER100; here the field is at 123.
  BYTE byte122;
  BYTE PreFeed;
  BYTE PreFeedTime;
  BYTE FunctionIndex;
  WORD PowerOffTime;
  DWORD PowerOnTime;
  // The fields from here to the end exist only in this record. A conversion to NVMDATA_VER100
  // loses them.
  DWORD ReverseRollerCount;
  DWORD PickupRollerCount;
  DWORD PadLife;
  DWORD ReverseRollerLife;
  DWORD PickupRollerLife;
  WORD ERPSettingTime;
  DWORD ADFRollerLife;
  DWORD FrictionRollerCount;
  DWORD FrictionRollerLife;
  BYTE LowInkCartridgeWarning;
  DWORD CleanCounter;
  BYTE Reserved2[90];
} NVMDATA_VER200, *LPNVMDATA_VER200;

// ---------------------------------------------------------------------------
// Status list handed to the image callback (88 bytes).
#define KS_STATUSLIST_ENTRIES 6

// The driver passes it to ImageBackFunc as void* pStatusList, so the callback has to cast it.
typedef struct STATUSLIST_VER200 {
  WORD Version;  // 200
  WORD Size;     // 88
  // Brings Status to offset 8, a multiple of its element size, although packing would allow it
  // directly after Size.
  BYTE bReserved[4];
  int64_t Status[KS_STATUSLIST_ENTRIES];  // codes of this call in order, unused 0
  int64_t lReserved[4];
} STATUSLIST_VER200, *LPSTATUSLIST_VER200;

// ---------------------------------------------------------------------------
// Push-button record (20 bytes).
typedef struct READBUTTONINDEX_VER200 {
  // During a job KSReadPushButton returns 0 with all twenty bytes zero, so Version and Size are 0
  // as well. A caller should take that as no button information and not as a damaged record.
  WORD Version;  // 200
  WORD Size;     // 20
  BYTE PressState;
  BYTE ButtonIndex[5];
  BYTE FuncNum;
  BYTE ReportByte8;  // eighth report byte of the network link
  BYTE Reserved[8];
} READBUTTONINDEX_VER200, *LPREADBUTTONINDEX_VER200;

// Host image description for the device's own image processing (36 bytes).
typedef struct SENDIMAGEINFORMATION_VER200 {
  // Goes in through KSSendImageInfo, before the image bytes are sent with KSSendImageData. Size is
  // 36 for this layout.
  WORD Version;  // 200
  WORD Size;
  // Its range ends at 5, while the modes of ScanMode go up to 7 and share their DWORD with the
  // transfer variant. Do not copy a ScanMode value here without masking and checking it.
  DWORD ImageMode;  // 0 to 5
  DWORD ImageWidth;
  DWORD ImageHeight;
  BYTE BitsPerPixel;
  BYTE Reserved[19];
} SENDIMAGEINFORMATION_VER200, *LPSENDIMAGEINFORMATION_VER200;

#pragma pack(pop)

// ---------------------------------------------------------------------------
// The image callback of KSStartScan. It runs on the driver's per-page reader
// thread; ptr/size are valid during the call only. Result 1 stops reading
// the page, 2 also cancels the job, any other non-zero value ends the page.
typedef long (*ImageBackFunc)(DWORD APID, void* HDevice, void* ptr, DWORD size, long lines,
                              long pixels, void* pStatusList);

#ifdef __cplusplus
}
#endif

// --- layout checks ----------------------------------------------------------
KS_ASSERT_SIZE(SCANPARAMETER_VER200, 116);
// The size check alone would miss two swapped fields of equal width; the offset checks catch that.
// If one fails, correct the struct and not the number, since the other side of the interface
// relies on the number.
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, BaseRes, 4);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Left, 8);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Top, 12);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Width, 16);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Length, 20);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, XRes, 24);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, YRes, 26);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, PixelNum, 28);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, LineNum, 32);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, BytesPerLine, 36);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ScanMode, 40);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ScanMethod, 44);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Compression, 46);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, BitsPerPixel, 48);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, SpeedMode, 49);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Contrast, 50);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Brightness, 51);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, DitherIndex, 52);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Highlight, 53);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Shadow, 54);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ColorFilter, 55);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Invert, 56);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, CtrlMode, 57);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, CacheMode, 59);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, CacheSize, 60);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, JobPages, 64);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, DetectFeedLength, 68);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, byBackgroundLines, 72);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Threshold, 73);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, TuneScanLengthBottom, 74);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, TuneScanLengthTop, 76);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, TuneScanLengthLeft, 78);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, TuneScanLengthRight, 80);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ShowSelectionsLCD, 82);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, UltrasonicSensitivity, 84);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ThinPaperMode, 85);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, Reserved1, 86);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ExtParam0, 96);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ExtParam1, 100);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ExtParam2, 104);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ExtParam3, 108);
KS_ASSERT_OFFSET(SCANPARAMETER_VER200, ExtParam4, 112);

KS_ASSERT_SIZE(HWIMAGEPROCPARAMETER_VER200, 132);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, AutoColor, 4);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, ImageMode, 12);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, CropDeskew, 14);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, CropDeskewMarginBottom, 15);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, CropDeskewMarginRight, 17);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, CropDeskewMarginTop, 19);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, CropDeskewMarginLeft, 21);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, Rotate, 23);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, ImageWidthResize, 24);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, ImageHeightResize, 28);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, CropBgPaddingR, 32);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, EraseVerticalLine, 35);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, CropCarrierSheetMode, 38);
KS_ASSERT_OFFSET(HWIMAGEPROCPARAMETER_VER200, Reserved, 39);

KS_ASSERT_SIZE(IMAGEINFORMATION_VER200, 64);
KS_ASSERT_OFFSET(IMAGEINFORMATION_VER200, Width, 4);
KS_ASSERT_OFFSET(IMAGEINFORMATION_VER200, Height, 8);
KS_ASSERT_OFFSET(IMAGEINFORMATION_VER200, ImageSize, 12);
KS_ASSERT_OFFSET(IMAGEINFORMATION_VER200, BytesPerLine, 16);
KS_ASSERT_OFFSET(IMAGEINFORMATION_VER200, ScanMode, 20);
KS_ASSERT_OFFSET(IMAGEINFORMATION_VER200, JPEGDRI, 24);
KS_ASSERT_OFFSET(IMAGEINFORMATION_VER200, Reserved, 26);

KS_ASSERT_SIZE(RESETPARAMETER, 8);
KS_ASSERT_SIZE(LONGPAGELENGTHINDEX, 6);
KS_ASSERT_OFFSET(LONGPAGELENGTHINDEX, ResDivideTen, 1);
KS_ASSERT_OFFSET(LONGPAGELENGTHINDEX, Length, 2);

// With 4-byte pointers the header would be 6 bytes and this check would stop the build.
KS_ASSERT_SIZE(DEVLIST, 10);
KS_ASSERT_OFFSET(DEVLIST, pFirst, 2);
KS_ASSERT_SIZE(DEVLIST_ENTRY, 64);
KS_ASSERT_OFFSET(DEVLIST_ENTRY, VendorName, 8);
KS_ASSERT_OFFSET(DEVLIST_ENTRY, ModelName, 16);
KS_ASSERT_OFFSET(DEVLIST_ENTRY, SerialNumber, 24);
KS_ASSERT_OFFSET(DEVLIST_ENTRY, Interface, 32);
KS_ASSERT_OFFSET(DEVLIST_ENTRY, VID, 40);
KS_ASSERT_OFFSET(DEVLIST_ENTRY, PID, 44);
KS_ASSERT_OFFSET(DEVLIST_ENTRY, Address, 48);
KS_ASSERT_OFFSET(DEVLIST_ENTRY, Next, 56);

KS_ASSERT_SIZE(DEVICEABILITY_VER200, 242);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, pVendorName, 4);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, pModelName, 12);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, pFWVersion, 20);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, pPortType, 28);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, pPortAddress, 36);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, BaseRes, 44);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, FlatbedMaxWidth, 46);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, FlatbedMaxLength, 50);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ADFMaxWidth, 54);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ADFMaxLength, 58);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, XPAMaxWidth, 62);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, XPAMaxLength, 66);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, FlatbedMinWidth, 70);
// Five WORDs after offset 70 give 80, so this check together with the one before pins the total
// width of the fields between them.
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, XPAMinLength, 80);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, Reserved, 82);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, LongPageLengthIndex, 84);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, Reserved3, 85);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ImageType, 88);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, DeviceType, 92);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ScanMethod, 96);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, OpticalRes, 100);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ADFMotorRes, 102);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, FlatbedMotorRes, 104);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ResolutionIndex, 106);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, HalftoneNum, 107);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, HalftoneIndex, 108);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ErrorDiffusionNum, 116);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, DiffusionIndex, 117);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, LineartPixelBound, 125);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, GrayPixelBound, 126);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ColorPixelBound, 127);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, HalftonePixelBound, 128);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, DiffusionPixelBound, 129);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, Gray4bitsPixelBound, 130);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ButtonFunctionNumber, 131);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, UltraSonicSensorCount, 132);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, Reserved2, 133);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, YCbCrCapability, 135);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, MinimumRes, 136);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, FrontADFBackground_R, 138);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, RearADFBackground_R, 141);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, FlatbedBackground_R, 144);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ApplyLearningData, 147);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, Reserved0, 148);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ScannerCapability0, 158);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ScannerCapability1, 162);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ScannerCapability2, 166);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ScannerCapability3, 170);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ScannerCapability4, 174);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, ShowSelectionsLCD, 178);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, Consumables, 180);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, SlaveOpticalRes, 182);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, SlaveResolutionIndex, 184);
KS_ASSERT_OFFSET(DEVICEABILITY_VER200, Reserved1, 185);

KS_ASSERT_SIZE(NVMDATA_VER100, 132);
KS_ASSERT_OFFSET(NVMDATA_VER100, Version, 2);
KS_ASSERT_OFFSET(NVMDATA_VER100, Size, 3);
KS_ASSERT_OFFSET(NVMDATA_VER100, PadScanCount, 4);
KS_ASSERT_OFFSET(NVMDATA_VER100, FlatbedScanCount, 16);
KS_ASSERT_OFFSET(NVMDATA_VER100, LeadingEdgeFlatbed, 20);
KS_ASSERT_OFFSET(NVMDATA_VER100, BornMonth, 32);
KS_ASSERT_OFFSET(NVMDATA_VER100, FirstScanYear, 42);
KS_ASSERT_OFFSET(NVMDATA_VER100, VerticalMagnification, 44);
KS_ASSERT_OFFSET(NVMDATA_VER100, CCDType, 48);
KS_ASSERT_OFFSET(NVMDATA_VER100, ScanSpeed, 49);
KS_ASSERT_OFFSET(NVMDATA_VER100, SN, 50);
KS_ASSERT_OFFSET(NVMDATA_VER100, PowerSavingTime, 74);
KS_ASSERT_OFFSET(NVMDATA_VER100, Reserved, 76);
KS_ASSERT_OFFSET(NVMDATA_VER100, RollerCount, 77);
KS_ASSERT_OFFSET(NVMDATA_VER100, MultifeedCount, 81);
KS_ASSERT_OFFSET(NVMDATA_VER100, JamCount, 85);
KS_ASSERT_OFFSET(NVMDATA_VER100, ReserveForFirmware, 89);
KS_ASSERT_OFFSET(NVMDATA_VER100, IdentifyInfo, 90);
KS_ASSERT_OFFSET(NVMDATA_VER100, FormalName, 106);
KS_ASSERT_OFFSET(NVMDATA_VER100, byte122, 122);
KS_ASSERT_OFFSET(NVMDATA_VER100, FunctionIndex, 125);
KS_ASSERT_OFFSET(NVMDATA_VER100, PowerOffTime, 126);
KS_ASSERT_OFFSET(NVMDATA_VER100, PowerOnTime, 128);

KS_ASSERT_SIZE(NVMDATA_VER200, 262);
KS_ASSERT_OFFSET(NVMDATA_VER200, Version, 2);
KS_ASSERT_OFFSET(NVMDATA_VER200, Size, 3);
KS_ASSERT_OFFSET(NVMDATA_VER200, PadScanCount, 5);
KS_ASSERT_OFFSET(NVMDATA_VER200, BornMonth, 33);
KS_ASSERT_OFFSET(NVMDATA_VER200, SN, 51);
KS_ASSERT_OFFSET(NVMDATA_VER200, PowerSavingTime, 75);
KS_ASSERT_OFFSET(NVMDATA_VER200, RollerCount, 78);
KS_ASSERT_OFFSET(NVMDATA_VER200, FunctionIndex, 126);
KS_ASSERT_OFFSET(NVMDATA_VER200, PowerOffTime, 127);
KS_ASSERT_OFFSET(NVMDATA_VER200, PowerOnTime, 129);
KS_ASSERT_OFFSET(NVMDATA_VER200, ReverseRollerCount, 133);
KS_ASSERT_OFFSET(NVMDATA_VER200, PickupRollerCount, 137);
KS_ASSERT_OFFSET(NVMDATA_VER200, PadLife, 141);
KS_ASSERT_OFFSET(NVMDATA_VER200, ReverseRollerLife, 145);
KS_ASSERT_OFFSET(NVMDATA_VER200, PickupRollerLife, 149);
KS_ASSERT_OFFSET(NVMDATA_VER200, ERPSettingTime, 153);
KS_ASSERT_OFFSET(NVMDATA_VER200, ADFRollerLife, 155);
KS_ASSERT_OFFSET(NVMDATA_VER200, FrictionRollerCount, 159);
KS_ASSERT_OFFSET(NVMDATA_VER200, FrictionRollerLife, 163);
KS_ASSERT_OFFSET(NVMDATA_VER200, LowInkCartridgeWarning, 167);
KS_ASSERT_OFFSET(NVMDATA_VER200, CleanCounter, 168);
KS_ASSERT_OFFSET(NVMDATA_VER200, Reserved2, 172);

KS_ASSERT_SIZE(STATUSLIST_VER200, 88);
KS_ASSERT_OFFSET(STATUSLIST_VER200, bReserved, 4);
KS_ASSERT_OFFSET(STATUSLIST_VER200, Status, 8);
// Depends on KS_STATUSLIST_ENTRIES: 8 + 6 * 8 = 56. Another entry count would shift the reserved
// block and break the 88-byte size.
KS_ASSERT_OFFSET(STATUSLIST_VER200, lReserved, 56);

KS_ASSERT_SIZE(READBUTTONINDEX_VER200, 20);
KS_ASSERT_OFFSET(READBUTTONINDEX_VER200, PressState, 4);
KS_ASSERT_OFFSET(READBUTTONINDEX_VER200, ButtonIndex, 5);
KS_ASSERT_OFFSET(READBUTTONINDEX_VER200, FuncNum, 10);
KS_ASSERT_OFFSET(READBUTTONINDEX_VER200, ReportByte8, 11);
KS_ASSERT_OFFSET(READBUTTONINDEX_VER200, Reserved, 12);

KS_ASSERT_SIZE(SENDIMAGEINFORMATION_VER200, 36);
KS_ASSERT_OFFSET(SENDIMAGEINFORMATION_VER200, ImageMode, 4);
KS_ASSERT_OFFSET(SENDIMAGEINFORMATION_VER200, ImageWidth, 8);
KS_ASSERT_OFFSET(SENDIMAGEINFORMATION_VER200, ImageHeight, 12);
KS_ASSERT_OFFSET(SENDIMAGEINFORMATION_VER200, BitsPerPixel, 16);
KS_ASSERT_OFFSET(SENDIMAGEINFORMATION_VER200, Reserved, 17);

#endif
