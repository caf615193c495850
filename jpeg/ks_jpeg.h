/* Exported interface of the JPEG codec library (inside ksapi, and the JPEG
 * part of the stand-in image library). Results are Msg codes: 0 success,
 * negative failure; details go to *pStatus where one is given. A null
 * *pDes asks the library to allocate the result, which the caller releases
 * with FreeMemory; a non-null *pDes is a caller buffer that must hold it. */
#ifndef KS_JPEG_H
#define KS_JPEG_H

#include <stdint.h>

#include "nidata.h"

#ifdef __cplusplus
extern "C" {
#endif

long InitializeLib(char* unused);
long InitializeLibEx(char* unused, uint32_t* supported_functions);
long InitializeLibEx2(char* unused, void* reserved1, void* reserved2, void* reserved3,
                      uint32_t* supported_functions);
long TerminateLib(void);
long SetDebugMode(uint32_t level, char* folder);
long GetPictavoVersion(long length, char* buffer);
long IdentifyProductSetting(char* unused1, void* unused2, long* unused3);
void SetPictavoINIPath(char* unused);
long FreeMemory(void* buffer);

long JpegEncoder(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulJFIFSize, long* pStatus);
long JpegEncoderEXIF(void* pSrc, void** pDes, NIDATA* pNi, ExifInfo* pEXIFImageInfo,
                     unsigned long* pulJFIFSize, long* pStatus);
long JpegDecoder(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulJpegSize, long* pStatus);
long JpegDecoderEXIF(void* pSrc, void** pDes, NIDATA* pNi, ExifInfo* pEXIFImageInfo,
                     unsigned long* pulJpegSize, long* pStatus);

#ifdef __cplusplus
}
#endif

#endif
