/*
 * Each filter here returns 0 without touching the image.
 */
#include "filters.h"

int DoBlur(BYTE*, const BYTE*, BYTE, const Image_Info*) { return 0; }
int DoImageSharpen(BYTE*, BYTE, const Image_Info*) { return 0; }
int RegistrationProcess(BYTE*, DWORD, DWORD, DWORD) { return 0; }
