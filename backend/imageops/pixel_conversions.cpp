#include "pixel_conversions.h"

void InvertImage(BYTE*, uint64_t) {}
int GrayToBW(BYTE*, Image_Info*, BYTE) { return 0; }
int ColorToGray(BYTE*, Image_Info*) { return 0; }
int DropColorToGray(BYTE*, Image_Info*, int) { return 0; }
int BWToGray(BYTE*, const BYTE*, WORD, WORD) { return 0; }
int DoHalftone(BYTE*, Image_Info*, int) { return 0; }
