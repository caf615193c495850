/*
 * Zeroes the NIDATA record and leaves the caller's Image_Info unchanged.
 */
#include "image_info.h"

#include <cstring>

void InitialNiData(Kestova_Scanner*, NIDATA* ni, const Image_Info*) { std::memset(ni, 0, sizeof *ni); }

void UpdateImageInfo(int, DWORD, DWORD, DWORD, Image_Info*) {}
