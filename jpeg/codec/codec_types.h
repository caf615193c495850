// Records shared by the own baseline encoder and decoder.
#ifndef KS_JPEG_CODEC_TYPES_H
#define KS_JPEG_CODEC_TYPES_H

#include <cstddef>
#include <cstdint>

// One quantisation table: values in natural order and the scaled values the
// DCT uses (encoder divisors or decoder multipliers).
struct JPGQUANTTABLE {
    uint8_t quant[64];
    int32_t scaled[64];
    // Encoder only: exact reciprocals of the divisors (see fdct_quantizer).
    uint64_t recip[64];
    uint32_t recip32[64];
    uint8_t shift[64];
    bool present;
};

// One Huffman table with the encoder's and the decoder's lookups.
struct JPGHUFFTABLE {
    int32_t count;            // number of codes
    uint8_t bits[16];         // codes of each length 1..16
    uint8_t huffval[256];     // symbols in code order
    uint16_t codes[256];      // code of each symbol index
    uint8_t sizes[256];       // code length of each symbol index
    uint8_t symbolMap[256];   // encoder: symbol -> symbol index
    uint8_t firstByOnes[17];  // decoder: first symbol index by leading ones
    int32_t shortCodes;       // codes of length 8 or less
    uint8_t prefix[256];      // decoder: 8-bit prefix -> symbol index, 255 longer
    // Decoder fast path: for each 9-bit prefix, (length << 8 | symbol), 0 when
    // the code is longer than 9 bits.
    uint16_t fast[512];
    int32_t maxCode[18];      // decoder: largest code of each length, -1 none
    int32_t valOffset[18];    // decoder: symbol index offset of each length
    // Encoder: code and length per symbol, packed for the coder.
    uint32_t ehufco[256];
    uint8_t ehufsi[256];
};

constexpr int kMaxComponents = 4;
constexpr int kBlockAreaInts = 4 * 64 + 1;
constexpr size_t kSegmentMargin = 16;  // zero bytes beyond every segment's data

// One entropy-coded segment.
struct JPGECS {
    uint8_t* data;
    uint64_t size;      // capacity while encoding, data length when complete
    uint64_t bytePos;
    int32_t bitPos;
    int32_t mcuCount;
    int32_t blocks[kMaxComponents][kBlockAreaInts];
    int32_t dcPred[kMaxComponents];
    JPGECS* next;
    // Encoder bit accumulator (bits not yet stored in data).
    uint64_t acc;
    int32_t accBits;
};

// The codec object of one image id.
struct JPGCODEC {
    uint8_t* jfif;
    uint64_t jfifSize;
    uint32_t compact;
    JPGECS* segHead;
    JPGECS* segTail;
    int32_t segCount;
    int32_t currentSeg;
    int32_t restartInterval;
    int32_t bytesPerPixel;
    uint32_t channelSeq;
    int32_t components;
    int32_t precision;
    int32_t width, height;
    int32_t xRes, yRes;
    uint32_t untransformed;
    uint32_t frameMarker;
    uint8_t H[kMaxComponents], V[kMaxComponents];
    uint8_t hRepl[kMaxComponents], vRepl[kMaxComponents];
    int32_t mcuWidth, mcuHeight;
    uint8_t quantSel[kMaxComponents];
    JPGQUANTTABLE* quant[4];
    uint8_t dcSel[kMaxComponents];
    JPGHUFFTABLE* dc[4];
    uint8_t acSel[kMaxComponents];
    JPGHUFFTABLE* ac[4];
    uint8_t* leadingOnes;
    // Decoder: the first line the next band must start at, so that bands come
    // in order and MCU-aligned.
    int32_t nextBandLine;
    // Decoder: the segment index and MCU index where decoding stands.
    int32_t scanSeg;
    bool hasDnl;
};

// Table builders and object lifetime (shared by encoder and decoder).
void jpgResetJpeg(JPGCODEC* obj);
long jpgInitBaselineDCTQuantTb(JPGQUANTTABLE* tables[4], long quality);
long jpgInitBaselineDCTHuffmanTb(JPGHUFFTABLE* dc[4], JPGHUFFTABLE* ac[4]);
long jpgBuildQuantTb(int flag, JPGQUANTTABLE* table, int shift);
long jpgBuildHuffTb(JPGHUFFTABLE* table);
long jpgSortHuffTb(JPGHUFFTABLE* table);
long jpgBuildZeroPositionTable(int unused, uint8_t* table);
// True when the BITS counts describe a valid prefix code (no length holds
// more codes than fit, at most 256 codes).
bool jpgHuffCountsValid(const uint8_t bits[16]);

// Segment buffers.
uint8_t* jpgAllocateECSData(uint8_t* buffer, uint64_t used, uint64_t* capacity,
                            uint64_t initial, uint64_t step);
JPGECS* jpgAllocateFirstECS(int32_t* count, uint64_t initial, uint64_t step);
void jpgFreeECS(JPGECS* head);

#endif
