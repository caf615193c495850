/*
 * Leaves the page and its geometry untouched, whatever the target resolution.
 */
#include "resolution_change.h"

void AlterImageResolution(const BYTE*, BYTE*, Image_Info*, WORD) {}
