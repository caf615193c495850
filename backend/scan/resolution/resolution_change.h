// Rescaling a finished page to the resolution the user asked for.
#ifndef KS_RESOLUTION_CHANGE_H
#define KS_RESOLUTION_CHANGE_H

#include "device/scanner_handle.h"

// Reads the page from src (geometry in *info), writes the rescaled page to
// dst and updates *info (Width, Height, BytesPerLine, Resolution). For a
// reduction dst may be src.
void AlterImageResolution(const BYTE* src, BYTE* dst, Image_Info* info, WORD target_resolution);

// The line length of a rescaled page: packed bits for 1 bit per pixel.
DWORD ResizedBytesPerLine(DWORD width, WORD bits_per_pixel);

#endif
