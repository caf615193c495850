// Writes the finished JFIF of an encoder object: SOI, APP0 (or Adobe APP14
// for untransformed RGB), COM, DQT, SOF0, DHT, SOS, the stuffed data, EOI.
#include <cstring>

#include "../runtime/debug_log.h"
#include "../runtime/memory.h"
#include "byte_order.h"
#include "codec_tables.h"
#include "encoder.h"

namespace {
// Turns an encoder object and the entropy-coded bytes of its first segment into a finished JPEG in
// memory. jpgWriteJFIFInfo first works out the exact length: headerSize, the data, one extra byte
// for each FF in it, and two for EOI. It then allocates once and fills the buffer through
// writeHeader and stuff. Neither of these checks for room, so any byte added to what they write
// must be added to the length sum as well. The buffer stays with the object until the next call
// frees it.
constexpr const char* kSrc = "./JPGJpeg.cpp";
// Lower bound of the allocation: 2 << 20 is 2,097,152 bytes, and a larger JPEG gets exactly what
// it needs.
constexpr uint64_t kInitialJfif = 2u << 20;
constexpr size_t kComLength = 57;
// Identification text of the COM segment: exactly 57 bytes, no 0xFF.
constexpr char kComText[kComLength + 1] =
    "Kestova DS JPEG codec library 1.2.160.0 baseline encoder.";
static_assert(sizeof(kComText) - 1 == kComLength, "COM text must be 57 bytes");

// Must match writeHeader byte for byte. Example: three components, JFIF header, two quantisation
// tables, two DC tables of 12 codes and two AC tables of 162 give 81 + 138 + 19 + 66 + 366 + 14 =
// 684.
uint32_t headerSize(const JPGCODEC* obj) {
    uint32_t n = 2 + (obj->untransformed ? 16 : 18) + 2 + 2 + kComLength;
    for (int t = 0; t < 4; ++t)
        if (obj->quant[t]) n += 2 + 67;
    n += 2 + 8 + 3 * obj->components;
    for (int t = 0; t < 4; ++t) {
        if (obj->dc[t]) n += 2 + 19 + obj->dc[t]->count;
        if (obj->ac[t]) n += 2 + 19 + obj->ac[t]->count;
    }
    n += 2 + 6 + 2 * obj->components;
    return n;
}

void putMarker(uint8_t* b, uint32_t* p, uint8_t code) {
    b[(*p)++] = 0xFF;
    b[(*p)++] = code;
}

void putHuff(uint8_t* b, uint32_t* p, const JPGHUFFTABLE* t, uint8_t classAndNumber) {
    putMarker(b, p, 0xC4);
    // The length counts itself (2), the class byte (1) and the 16 code counts, but not the marker:
    // 12 codes give 31.
    jpgPutWord_LittleEndian(19 + t->count, b, p);
    b[(*p)++] = classAndNumber;
    std::memcpy(b + *p, t->bits, 16);
    *p += 16;
    std::memcpy(b + *p, t->huffval, t->count);
    *p += t->count;
}

void writeHeader(const JPGCODEC* obj, uint8_t* b, uint32_t* p) {
    putMarker(b, p, 0xD8);
    if (obj->untransformed) {
        // The final 0 is the transform byte, meaning that the components are stored without a
        // colour transform.
        static const uint8_t adobe[] = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(b + *p, adobe, sizeof adobe);
        *p += sizeof adobe;
    } else {
        // The last byte, 1, declares the densities that follow as dots per inch.
        static const uint8_t jfif[] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 0, 1};
        std::memcpy(b + *p, jfif, sizeof jfif);
        *p += sizeof jfif;
        jpgPutWord_LittleEndian(static_cast<uint32_t>(obj->xRes) & 0xFFFF, b, p);
        jpgPutWord_LittleEndian(static_cast<uint32_t>(obj->yRes) & 0xFFFF, b, p);
        b[(*p)++] = 0;
        b[(*p)++] = 0;
    }
    putMarker(b, p, 0xFE);
    jpgPutWord_LittleEndian(kComLength + 2, b, p);
    std::memcpy(b + *p, kComText, kComLength);
    *p += kComLength;
    for (int t = 0; t < 4; ++t) {
        if (!obj->quant[t]) continue;
        putMarker(b, p, 0xDB);
        jpgPutWord_LittleEndian(67, b, p);
        b[(*p)++] = static_cast<uint8_t>(t);
        // Tables are held in natural order, but DQT carries them in zigzag order.
        for (int k = 0; k < 64; ++k) b[(*p)++] = obj->quant[t]->quant[pZz2Org[k]];
    }
    putMarker(b, p, 0xC0);
    jpgPutWord_LittleEndian(8 + 3 * obj->components, b, p);
    b[(*p)++] = 8;
    jpgPutWord_LittleEndian(static_cast<uint32_t>(obj->height), b, p);
    jpgPutWord_LittleEndian(static_cast<uint32_t>(obj->width), b, p);
    b[(*p)++] = static_cast<uint8_t>(obj->components);
    for (int c = 0; c < obj->components; ++c) {
        b[(*p)++] = static_cast<uint8_t>(c + 1);
        // Horizontal factor in the high four bits, vertical in the low four: 2 x 2 gives 0x22.
        b[(*p)++] = static_cast<uint8_t>((obj->H[c] << 4) | obj->V[c]);
        b[(*p)++] = obj->quantSel[c];
    }
    for (int t = 0; t < 4; ++t)
        if (obj->dc[t]) putHuff(b, p, obj->dc[t], static_cast<uint8_t>(t));
    for (int t = 0; t < 4; ++t)
        if (obj->ac[t]) putHuff(b, p, obj->ac[t], static_cast<uint8_t>(0x10 | t));
    putMarker(b, p, 0xDA);
    jpgPutWord_LittleEndian(6 + 2 * obj->components, b, p);
    b[(*p)++] = static_cast<uint8_t>(obj->components);
    for (int c = 0; c < obj->components; ++c) {
        // The same numbering as in SOF0, since a scan refers to components by these ids.
        b[(*p)++] = static_cast<uint8_t>(c + 1);
        b[(*p)++] = static_cast<uint8_t>((obj->dcSel[c] << 4) | obj->acSel[c]);
    }
    b[(*p)++] = 0;
    b[(*p)++] = 0x3F;
    b[(*p)++] = 0;
}

uint64_t countFF(const uint8_t* data, uint64_t n) {
    uint64_t k = 0;
    for (uint64_t i = 0; i < n; ++i) k += data[i] == 0xFF;
    return k;
}

// Copies the segment with a 00 after every FF.
uint64_t stuff(const uint8_t* src, uint64_t n, uint8_t* dst) {
    uint64_t o = 0;
    // Each pass copies the run before the next FF, then the pair FF 00: 12 FF 34 becomes 12 FF 00
    // 34. An FF in last place gets its 00 too, just as countFF reckons.
    for (uint64_t i = 0; i < n;) {
        const void* ff = std::memchr(src + i, 0xFF, n - i);
        const uint64_t run = ff ? static_cast<const uint8_t*>(ff) - (src + i) : n - i;
        std::memcpy(dst + o, src + i, run);
        o += run;
        i += run;
        if (i < n) {
            dst[o++] = 0xFF;
            dst[o++] = 0x00;
            ++i;
        }
    }
    return o;
}
}  // namespace

long jpgWriteJFIFInfo(JPGCODEC* obj) {
    if (!obj || !obj->segHead || obj->segCount < 1) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -6);
        return -6;
    }
    if (!obj->frameMarker) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -2);
        return -2;
    }
    FreeMemoryInternal(obj->jfif);
    // Cleared at once, so that a failed allocation leaves no pointer to freed memory.
    obj->jfif = nullptr;
    const JPGECS* seg = obj->segHead;
    const uint64_t need = headerSize(obj) + seg->size + countFF(seg->data, seg->size) + 2;
    const uint64_t capacity = need > kInitialJfif ? need : kInitialJfif;
    obj->jfif = static_cast<uint8_t*>(AllocateMemoryInternal(nullptr, capacity, 0));
    if (!obj->jfif) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d, Allocate ECS\n", -9);
        return -9;
    }
    uint32_t p = 0;
    writeHeader(obj, obj->jfif, &p);
    uint64_t pos = p + stuff(seg->data, seg->size, obj->jfif + p);
    obj->jfif[pos++] = 0xFF;
    obj->jfif[pos++] = 0xD9;
    obj->jfifSize = pos;
    return 1;
}
