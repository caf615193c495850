// Insides of the own baseline encoder.
#ifndef KS_JPEG_ENCODER_H
#define KS_JPEG_ENCODER_H

#include <cstdint>

#include "codec_types.h"

// Sets a reset object up as an encoder (components, sampling, tables, first
// segment). Returns an MSGOut.
long jpgSetupEncoder(JPGCODEC* obj, int id, uint32_t sampling, uint32_t quality,
                     long bitsPerPixel, uint32_t channelSeq, long width, long height, long xRes,
                     long yRes);
// Encodes lines [posY, posY + lines) from buffer (line posY first).
long jpgEncodeBand(JPGCODEC* obj, int id, const uint8_t* buffer, long posY, long lines,
                   long bytesPerLine);
// Writes the finished JFIF into the object.
long jpgWriteJFIFInfo(JPGCODEC* obj);
// Writes one Exif APP1 segment (record: Software[256], Artist[256]).
long jpgWriteEXIFAPP1(const uint8_t* record, uint8_t* buffer, uint32_t* position);
// Size of the Exif APP1 segment the record gives.
uint32_t jpgExifApp1Size(const uint8_t* record);

// RGB -> YCbCr contribution tables (built once per process).
struct JpgRgbTables {
    int32_t r[3][256], g[3][256], b[3][256];
};
const JpgRgbTables& jpgCreateRGBToYCbCr();

// Forward DCT and quantisation of one block of level-shifted 16-bit samples
// read from rows of `stride` samples; writes the quantised coefficients in
// natural order and returns the mask of the non-zero zig-zag positions (only
// those are read back: a flat block writes coef[0] only).
uint64_t jpgForwardDctQuantizeBlock(const int16_t* samples, int stride, const JPGQUANTTABLE* table,
                                    int16_t* coef);
// Huffman coding into the segment of a run of 16-bit coefficient blocks in
// coding order: block i's zig-zag position k is
// blocks[i].coef[blocks[i].at[k]], mask holds its non-zero positions, and
// its component picks the predictor and the tables.
struct JpgCodedBlock {
    const int16_t* coef;
    const uint16_t* at;
    uint64_t mask;
    int component;
};
void jpgEncodeBlocks(JPGECS* seg, const JpgCodedBlock* blocks, int64_t count, const JPGHUFFTABLE* const dc[],
                     const JPGHUFFTABLE* const ac[]);
// Flushes the bit accumulator, padding the last byte with 0 bits.
void jpgFlushBits(JPGECS* seg, bool final);

#endif
