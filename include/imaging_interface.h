// Interface of the outside image-processing library zizEvidero, as the
// backend binds it by name at run time.
//
// Buffers: `dst` is the address of an output pointer. A null *dst asks the
// library to allocate the result, which the caller releases with
// FreeMemory; a non-null *dst is a caller buffer that must hold the result.
// Every function returns a long status, 0 on success; a detail code goes to
// *status where one is asked for.
#ifndef KS_IMAGING_INTERFACE_H
#define KS_IMAGING_INTERFACE_H

#include "ks_base_types.h"
#include "nidata.h"

// The supported-functions mask written by the initialisation: one bit per
// processing feature the library serves.
#define PV_FEATURE_GRAYSCALE 0x1u
#define PV_FEATURE_CROP_DESKEW 0x2u
#define PV_FEATURE_ADV_COLORDROPOUT 0x4u
#define PV_FEATURE_EDGE_CLEANUP 0x8u
#define PV_FEATURE_AUTO_COLOR_DETECTION 0x10u
#define PV_FEATURE_BLANKPAGE_REMOVAL 0x20u
#define PV_FEATURE_AUTO_ORIENTATION 0x40u
#define PV_FEATURE_PUNCH_HOLE_REMOVAL 0x80u
#define PV_FEATURE_DESPECKLE 0x100u
#define PV_FEATURE_BG_PROCESS 0x200u
#define PV_FEATURE_BG_COLOR_SETTING 0x400u
#define PV_FEATURE_MERGE_TWO_SIDES 0x800u
#define PV_FEATURE_BINARIZATION 0x2000u
#define PV_FEATURE_MULTISTREAM 0x4000u
#define PV_FEATURE_COLOR_REGISTRATION 0x8000u
#define PV_FEATURE_PATCH_CODE_DETECTION 0x80000u
#define PV_FEATURE_ADV_COLORDROPOUT_2 0x200000u
#define PV_FEATURE_FORM_LINE_REMOVAL 0x400000u
#define PV_FEATURE_BOOK_SCAN_CORRECTION 0x2000000u

// Result of a wrapper whose library function is not there.
#define PV_FUNCTION_NOT_BOUND (-4005)

#ifdef __cplusplus
extern "C" {
#endif

// Initialisation: starts the library and writes the supported-functions mask.
typedef long (*PV_InitializeLibEx_t)(char* unused, uint32_t* supported_functions);
typedef long (*PV_InitializeLibEx2_t)(char* unused, void* reserved1, void* reserved2, void* reserved3,
                                      uint32_t* supported_functions);
typedef long (*PV_TerminateLib_t)(void);
typedef long (*PV_SetDebugMode_t)(uint32_t level, char* folder);
typedef long (*PV_FreeMemory_t)(void* buffer);

// The JPEG part, with the names and argument lists of the project's own
// JPEG codec library.
typedef long (*PV_JpegDecoder_t)(void* src, void** dst, NIDATA* ni, unsigned long* jpeg_size, long* status);
typedef long (*PV_JpegEncoder_t)(void* src, void** dst, NIDATA* ni, unsigned long* jfif_size, long* status);
typedef long (*PV_JpegCrop_t)(void* src, void** dst, NIDATA* ni, unsigned long* dst_size, long* status,
                              unsigned long src_size, long* dst_strip_height);

// The shared shape of the processing functions: input image, output
// pointer, description, one extra argument where the function needs one,
// detail code.
typedef long (*PV_ProcessFunction_t)(void* src, void** dst, NIDATA* ni, void* extra, long* status);

#ifndef KS_IMAGING_NO_PROTOTYPES
long InitializeLibEx(char* unused, uint32_t* supported_functions);
long InitializeLibEx2(char* unused, void* reserved1, void* reserved2, void* reserved3, uint32_t* supported_functions);
long TerminateLib(void);
long SetDebugMode(uint32_t level, char* folder);
long FreeMemory(void* buffer);
long JpegDecoder(void* src, void** dst, NIDATA* ni, unsigned long* jpeg_size, long* status);
long JpegCrop(void* src, void** dst, NIDATA* ni, unsigned long* dst_size, long* status, unsigned long src_size,
              long* dst_strip_height);
long GrayQuality(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long lThreshold(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long BlankPageDetection(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long DeskewCrop(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long AutoColorDetection(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long EdgeCleanup(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long AdvColorDrop(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long AdvColorDrop2(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long DoDespeckle(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long FormLinesRemoval(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long PunchHoleRemoval(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long BackgroundProcess(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long PatchCode(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long GetMultipleImage(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long AutoOrientation(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long SwitchBackground(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long Merge2Side(void* front, void** dst, NIDATA* ni, void* rear, long* status);
long BookScanCorrection(void* src, void** dst, NIDATA* ni, void* extra, long* status);
long ColorRegistration(void* src, void** dst, NIDATA* ni, void* extra, long* status);
#endif

#ifdef __cplusplus
}
#endif

#endif
