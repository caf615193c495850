/*
 * Fills both tables with the identity, whatever brightness, contrast, gamma or frontend vectors
 * are passed.
 */
#include "gamma_table.h"

void BuildGammaTable(BYTE table[256], int, int, int) {
  for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(i);
}

void BuildAPIGammaTable(BYTE out[256], int, const SANE_Int*, const SANE_Int*, int, int) {
  for (int i = 0; i < 256; ++i) out[i] = static_cast<BYTE>(i);
}
