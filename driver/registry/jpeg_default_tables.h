// The example JPEG tables of ITU-T T.81 Annex K, which every device record
// starts with until a page brings its own quantisation tables.
#ifndef KS_JPEG_DEFAULT_TABLES_H
#define KS_JPEG_DEFAULT_TABLES_H

#include <cstddef>
#include <cstdint>

struct KsHuffmanSpec {
    uint8_t counts[16];
    const uint8_t* values;
    size_t valueCount;
};

extern const uint8_t KsStdLuminanceQuant[64];
extern const uint8_t KsStdChrominanceQuant[64];
extern const KsHuffmanSpec KsStdLuminanceDC;
extern const KsHuffmanSpec KsStdLuminanceAC;
extern const KsHuffmanSpec KsStdChrominanceDC;
extern const KsHuffmanSpec KsStdChrominanceAC;

#endif
