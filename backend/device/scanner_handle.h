// The backend's handle record and its device record.
#ifndef KS_SCANNER_HANDLE_H
#define KS_SCANNER_HANDLE_H

#include <sane/sane.h>

#include "flat_records.h"
#include "ks_base_types.h"
#include "ksapi_records.h"
#include "options/option_index.h"

// Colour modes (c_mode) and sources (source_mode).
enum { KS_THRESHOLDED = 0, KS_GRAYSCALE = 1, KS_TRUECOLOR = 2, KS_AUTO_DETECTION = 3 };
enum {
  KS_NORMAL = 0,
  KS_TRANSPARENT = 1,
  KS_ADF = 2,
  KS_ADF_REAR = 3,
  KS_ADF_DUPLEX = 4,
  KS_AUTOMATIC = 5,
  KS_MERGE_TWO_SIDES = 6
};

union Option_Value {
  SANE_Bool b;
  SANE_Word w;
  SANE_Word* wa;
  SANE_String s;
};

// Ranges of the device-dependent options, the colour-mode and source lists
// and the Disable/Enable lists of one opened device.
struct Kestova_Device {
  SANE_Range dpi_range, x_range, y_range;
  SANE_Range powersavingtime_range, powerofftime_range;
  SANE_Range overscan_top_range, overscan_bottom_range, overscan_left_range, overscan_right_range;
  SANE_Range crop_adj_top_range, crop_adj_bottom_range, crop_adj_left_range, crop_adj_right_range;
  SANE_Range additional_length_detection_range, multifeed_ask_mode_range;
  SANE_Range blank_page_removal_image_size_range, adv_color_dropout_threshold_range;
  SANE_Range color_dropout_custom_color_r_range, color_dropout_custom_color_g_range,
      color_dropout_custom_color_b_range;
  SANE_Range despeckle_ratio_range, despeckle_dots_range, form_line_removal_line_length_range;
  SANE_Range edge_cleanup_range, bg_process_sensitivity_range;
  SANE_Range bg_process_fillcolor_gray_range, bg_process_fillcolor_r_range, bg_process_fillcolor_g_range,
      bg_process_fillcolor_b_range;
  SANE_Range gray_doc_threshold_range, binarization_sensitivity_threshold_range, cache_mode_setting_2_range;
  SANE_Range prefeed_time_range, auto_color_sensitivity_range;

  SANE_String color_list[5];
  SANE_Int color_list_num[4];
  SANE_String source_list[8];
  SANE_Int source_list_num[7];
  SANE_String ultrasonic_status_list[3];
  SANE_String additional_length_detection_status_list[3];
  SANE_String poweroff_status_list[3];
  SANE_String powersaving_status_list[3];
};

struct Kestova_Dimensions {
  int xres, yres;
  int64_t tlx, tly, brx, bry;
};

struct BUFFER {
  BYTE* pBuffer;
  uint64_t dwBufferSize;
  BYTE* pData;
  uint64_t dwDataSize;
};

struct Image_Info {
  DWORD Width, Height, BytesPerLine;
  WORD BitsPerPixel, Resolution;
};

// Per-job copy of the option settings; option control keeps some mirrors.
struct Kestova_AdvancedSetting {
  int FrontAutoColorDetection, BackAutoColorDetection, MergeTwoSides;
  BYTE MultistreamListMode, Filter, SplitImage, FormLineRemoval, MergeTwoSidesMode;
  BYTE Multistream, MultistreamColorType, MultistreamInternal;
  BYTE BgSetting;
  // Colour dropout of the grey output (Gray) and of the black-and-white
  // output (BW), filled at job start.
  struct {
    BYTE Binarization, Sensitivity, Threshold;
    // The device's halftone list entry the user chose (0 for "Halftone 1");
    // Binarization gives halftones 5 to 8 one code, this tells them apart.
    BYTE HalftoneEntry;
    int16_t Brightness;
    BYTE ColorDropOut, AdvanceDrop, AdvanceDropMode, FilterThreshold;
    BYTE RedDropValue, GreenDropValue, BlueDropValue;
  } BW;
  struct {
    BYTE GrayQuality, Threshold;
    BYTE ColorDropOut, AdvanceDrop, AdvanceDropMode, FilterThreshold;
    BYTE RedDropValue, GreenDropValue, BlueDropValue;
  } Gray;
  struct {
    BYTE ColorMatch;
  } Color;
  struct {
    BYTE Mode;
    DWORD ImageCount, PageNumber, MemorySize;
  } CacheMode;
  struct {
    BYTE BGProcess, Sensitivity, Mode, FillColor, FillColor_Gray, FillColor_R, FillColor_G, FillColor_B;
  } BackgroundProcess;

  // Filled by the job start from the options.
  BYTE FlipSide;
  BYTE EdgeCleanup, EdgeFillColor, EdgeExtend;
  double EdgeFillRange;  // millimetres
  BYTE StopScanMultifeed, StopScanMultifeedMode, ShowSelectionsLCD;
  BYTE BlankPageRemoval, BlankPageThreshold, BlankPageRemovalMode;
  DWORD BlankPageImageSize;
  BYTE UltrasonicSensitivity;
  int FlatbedMultiCrop;
  struct {
    BYTE JpegScan, DoJpegDecode, NeedMergeJpeg, JpegTransfer, Quality;
    DWORD OutJpegFileSize;
  } JpegTransferInfo;
};

// The further images of a flatbed multi-crop, owned by the image library.
struct PV_MULTI_IMAGE_INFO {
  BYTE** pImageList;
  Image_Info** pImageInfoList;
  DWORD dwCount, dwRemainCount;
};

struct ScanTransferBuffer;

// The 26 hardware image-processing abilities, bits 2 to 31 of ScannerCapability0.
struct HW_Ability {
  int AutoColor, AutoColor_TwoSidesDiff, AutoColor_NonColor_Gray, AutoColor_NonColor_BW;
  int RemoveBackground, RemoveBackground_TwoSidesDiff, BlankPageDetection, BlankPageDetection_TwoSidesDiff;
  int Horz_Magnification_Correction, Horz_Magnification_Correction_TwoSidesDiff;
  int Vert_Magnification_Correction, Vert_Magnification_Correction_TwoSidesDiff;
  int Watermark, Watermark_TwoSidesDiff, ImageMode, ImageMode_TwoSidesDiff;
  int AutoOrientation, AutoOrientation_TwoSidesDiff, AutoCrop, AutoCrop_TwoSidesDiff;
  int AutoDeskew, AutoDeskew_TwoSidesDiff, Rotate, Rotate_TwoSidesDiff, Resize, Resize_TwoSidesDiff;
};

struct Kestova_Scanner {
  Kestova_Device* hw;
  SANE_Option_Descriptor opt[NUM_OPTIONS];
  Option_Value val[NUM_OPTIONS];
  SANE_Int gamma_table[4][256];
  BYTE GammaTable_bak[4][256];

  SANE_Bool start_scan_job, start_scan, scanning, first_page_scan;
  SANE_Parameters params, params_after_ip;
  Kestova_Dimensions ksdimen;
  int c_mode, source_mode;
  int pipe;
  unsigned page, job_scan_page, scan_page_in_thread;

  SCANNERABILITY ability;
  SCANNERABILITYEX ability_ex;
  NVMDATA nvmdata;
  SCANPARAMETER scanParam;

  BUFFER driver_buffer, ip_buffer;
  DWORD window_remain_size;
  // The image's last byte-table pass when sane_read makes it as it copies
  // the image out (output/owed_tables.h): bytes [0, touched) of ip_buffer
  // still owe table[0], or table[0..2] by their place in the pixel.
  struct OwedTables {
    bool owed, per_pixel;
    uint64_t touched;
    BYTE table[3][256];
  } owed_tables;

  int bSupportPoweroff, bSupportPowerSaving, bSupportVertOverScan, bSupportHorzOverScan;

  DEVICEABILITY_VER200 newAbility;
  SCANPARAMETER_VER200 newScanParam;
  NVMDATA_VER200 newNvmdata200;

  Kestova_AdvancedSetting adv_setting;
  WORD nRealRes;
  int bFrontScan;
  BYTE bRemainOutputMode;

  int bCenterAlignment, bSupportLongPageScan;
  LONGPAGELENGTHINDEX* pLongPageIndex;
  unsigned nLongPageIndexCount;
  DWORD dwLongPageLength;
  int bEnableLongPage;

  char szModelName[128];
  HW_Ability hw_ability;

  DWORD dwMultiFeedCount, dwPatchCodeCount, dwBlankPageCount;
  BYTE lumaTable[64], chromaTable[64];
  WORD wLcdButtonCount;
  void* pLCDItems;

  // Page preparation and output: the prepared page's geometry (raw_info),
  // the current image's geometry (imageInfo), the split state and the
  // further images of a flatbed multi-crop.
  Image_Info raw_info, imageInfo, splitImageInfo;
  BYTE* pSplitImageHead;
  DWORD dwOriginBytesPerLine, dwRemainBytesInALine;
  int bIsSplitImage_FirstPart;
  // The page's tone tables went over it before the descreen blur
  // (start/descreen_tone.h), so its output steps leave them out.
  int bToneBeforeBlur;
  PV_MULTI_IMAGE_INFO pv_multi_image_info;

  // Hand-over between the driver's image callback and the scan worker.
  int bXferDone;
  int64_t lXferStatus, lXferMessage;
  DWORD nJpegRecvSize;
  DWORD dwNewWidth, dwNewHeight, dwNewBytesPerLine;
  ScanTransferBuffer* pScanTransferBuffer;

};

#endif
