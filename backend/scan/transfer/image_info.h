// The image description of a page: the backend's Image_Info and the
// NIDATA record filled from it for every image-library call.
#ifndef KS_IMAGE_INFO_H
#define KS_IMAGE_INFO_H

#include "device/scanner_handle.h"
#include "nidata.h"

// Fills *info from the job's scan request (of the loaded interface); a null
// pointer is ignored.
void InitialImageInfo(Kestova_Scanner* s, Image_Info* info);
// Clears *ni and fills its input part for the current page.
void InitialNiData(Kestova_Scanner* s, NIDATA* ni, const Image_Info* info);
// out_mode 4: 24 bits, 2: 8 bits, 1: 1 bit; zero sizes leave the field alone.
void UpdateImageInfo(int out_mode, DWORD bytes_per_line, DWORD pixels, DWORD lines, Image_Info* info);

#endif
