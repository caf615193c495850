// Fixed tables of the JFIF writer: zigzag order, the standard Huffman tables
// as ready DHT segments, the frame and scan header templates and the base
// quantisation tables of ITU-T T.81 Annex K.
#ifndef KS_JFIF_TABLES_H
#define KS_JFIF_TABLES_H

#include <cstddef>

#include "ks_base_types.h"

// Entry i: natural (row-major) index of zigzag position i.
extern const BYTE ZzToOrg[64];

// Four DHT segments: luminance DC, luminance AC, chrominance DC, chrominance
// AC. The first two serve grey images, all four colour images.
extern const BYTE HuffmanStuff[432];
constexpr size_t kHuffmanGreyBytes = 216;
constexpr size_t kHuffmanColourBytes = 432;

// SOF0 templates; bytes 5-6 take the height, 7-8 the width.
extern const BYTE StartOfFrameMonochrome[13];
extern const BYTE StartOfFrame444[19];
extern const BYTE StartOfFrame4V2V2[19];
extern const BYTE StartOfFrame4H2H2[19];
extern const BYTE StartOfFrame411[19];
constexpr size_t kFrameHeightOffset = 5;
constexpr size_t kFrameWidthOffset = 7;

extern const BYTE StartOfScanGrey[10];
extern const BYTE StartOfScanColour[14];

// Annex K.1 and K.2, natural order.
extern const BYTE BaseLuminanceQuant[64];
extern const BYTE BaseChrominanceQuant[64];
// Upper bounds of the size-level luminance table, natural order.
extern const BYTE LuminanceQuantCaps[64];

#endif
