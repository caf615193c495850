// Fixed tables of baseline JPEG (ITU T.81 Annex K, zig-zag order) and the
// scale factors of the fast integer DCT.
#ifndef KS_JPEG_CODEC_TABLES_H
#define KS_JPEG_CODEC_TABLES_H

#include <cstdint>

extern const uint8_t pZz2Org[64];          // zig-zag position -> natural index
const uint8_t* jpgOrg2Zz();               // natural index -> zig-zag position
extern const uint8_t jpgStdLumQuant[64];   // Annex K.1, natural order
extern const uint8_t jpgStdChromQuant[64]; // Annex K.2, natural order
struct JpgStdHuff {
    uint8_t bits[16];
    uint8_t count;
    uint8_t vals[162];
};
extern const JpgStdHuff jpgStdDcLum;    // K.3
extern const JpgStdHuff jpgStdDcChrom;  // K.4
extern const JpgStdHuff jpgStdAcLum;    // K.5
extern const JpgStdHuff jpgStdAcChrom;  // K.6
// round(16384 * s(u) * s(v)), natural order.
const int32_t* jpgAanScales();

#endif
