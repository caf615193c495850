// Tone tables: brightness, contrast and gamma, and the frontend's vectors.
#ifndef KS_GAMMA_TABLE_H
#define KS_GAMMA_TABLE_H

#include <sane/sane.h>

#include "ks_base_types.h"

// gamma_x100: the gamma times 100.
void BuildGammaTable(BYTE table[256], int brightness, int contrast, int gamma_x100);
// gray, channel: the frontend's vectors of 256 values.
void BuildAPIGammaTable(BYTE out[256], int use_default, const SANE_Int* gray, const SANE_Int* channel,
                        int brightness, int contrast);

#endif
