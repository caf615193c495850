/*
 * Each operation returns a fixed code and leaves the image and its info untouched.
 */
#include "geometry.h"

int RotateCW90Image(BYTE*, Image_Info*) { return -4005; }
int RotateCCW90Image(BYTE*, Image_Info*) { return -4005; }
int Rotate180Image(BYTE*, Image_Info*) { return -4005; }
int MirrorImage(BYTE*, Image_Info*) { return 0; }
int EdgeExtend(const BYTE*, BYTE**, Image_Info*, BYTE, BYTE, BYTE, WORD) { return -4001; }
