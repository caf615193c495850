// Quantisation and Huffman table builders shared by the encoder and decoder.
#include <cmath>
#include <cstring>

#include "../runtime/debug_log.h"
#include "codec_tables.h"
#include "codec_types.h"

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";

// The library's own quality curve: the divisor d for quality q (0..100),
// computed in single precision in the order the curve is defined.
float qualityDivisor(long q) {
    // The limits are compared against q + 1, so the branches cover q up to 49, 50 to 74, 75 to 89
    // and from 90 on; subtracting 49, 74 or 89 makes the count start at 1 in each later branch.
    const long a = q + 1;
    if (a <= 50) {
        float t = static_cast<float>(a) * 0.025f;
        t = t / 50.0f;
        t = t * 64.0f;
        return t * t;
    }
    if (a <= 75) {
        float t = static_cast<float>(q - 49) * 0.045f;
        t = t / 25.0f;
        return std::fmaf(t, 32.0f, 1.0f);
    }
    if (a <= 90) {
        float t = static_cast<float>(q - 74) * 1.5f;
        t = t / 15.0f;
        return std::fmaf(t, 20.0f, 1.44f);
    }
    // The offset 31.44 is where the previous branch ends: q = 89 gives 15 * 1.5 / 15 * 20 + 1.44 =
    // 31.44. At q = 100 the divisor is about 110.64.
    float t = static_cast<float>(q - 89) * 6.0f;
    t = t / 10.0f;
    return std::fmaf(t, 12.0f, 31.44f);
}

// Divides each base step by d, so a larger divisor gives smaller steps and finer quantisation.
void scaleTable(JPGQUANTTABLE* table, const uint8_t* base, float d) {
    const float c = 1.0f / d;
    // The bias pushes the truncated quotient upwards: with d = 4 it is 3, and a base step of 9
    // gives (9 + 3) / 4 = 3 instead of 2.
    const float b = d > 1.0f ? std::trunc(d) - 1.0f : 0.0f;
    const uint8_t* zz = jpgOrg2Zz();
    for (int i = 0; i < 64; ++i) {
        float e = std::trunc((static_cast<float>(base[i]) + b) * c);
        const int r = zz[i];
        // Ranks 0 to 6 are cut to 90 % and ranks 7 to 15 to 95 %, rounded to nearest: a step of 10
        // at rank 3 becomes trunc(9.5) = 9.
        if (r <= 6) e = std::trunc(std::fmaf(e, 0.9f, 0.5f));
        else if (r <= 15) e = std::trunc(std::fmaf(e, 0.95f, 0.5f));
        // The limit is tested on the float because converting a float beyond the range of int is
        // undefined. The lower limit of 1 matters too, since the steps serve as divisors: 16 / 110
        // would otherwise store 0.
        int v = e > 255.0f ? 255 : static_cast<int>(e);
        if (v <= 0) v = 1;
        table->quant[i] = static_cast<uint8_t>(v);
    }
    table->present = true;
}

// Fills in only the counts, the values and their inverse map. Codes, sizes and lookup tables are
// left zero until jpgBuildHuffTb derives them.
void loadStdHuff(JPGHUFFTABLE* t, const JpgStdHuff& std) {
    std::memset(t, 0, sizeof *t);
    std::memcpy(t->bits, std.bits, 16);
    std::memcpy(t->huffval, std.vals, std.count);
    t->count = std.count;
    std::memset(t->symbolMap, 0, sizeof t->symbolMap);
    for (int i = 0; i < t->count; ++i) t->symbolMap[t->huffval[i]] = static_cast<uint8_t>(i);
}

// Counts the 1 bits from the top of a code of the given length: 110 with length 3 gives 2, and
// length 0 gives 0.
int leadingOnes(uint32_t code, int length) {
    int n = 0;
    for (int b = length - 1; b >= 0 && ((code >> b) & 1u); --b) ++n;
    return n;
}
}  // namespace

// Walks the lengths as canonical code assignment does: code is the first free code at length l,
// doubled for each further bit. Counts of 0, 3 pass with 3 of 4 codes used and leave room for 2
// codes of 3 bits; a count of 3 at length 1 fails, as 3 > 2. Stopping early also keeps code from
// overflowing.
bool jpgHuffCountsValid(const uint8_t bits[16]) {
    uint32_t code = 0;
    int total = 0;
    for (int l = 1; l <= 16; ++l) {
        code += bits[l - 1];
        total += bits[l - 1];
        if (code > (1u << l)) return false;  // more codes than fit in l bits
        code <<= 1;
    }
    return total <= 256;
}

// Sets only the steps of tables 0 and 1 and skips null entries; jpgBuildQuantTb must follow to
// derive the scaled steps and reciprocals.
long jpgInitBaselineDCTQuantTb(JPGQUANTTABLE* tables[4], long quality) {
    if (!tables) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -2);
        return -2;
    }
    const float d = qualityDivisor(quality);
    if (tables[0]) scaleTable(tables[0], jpgStdLumQuant, d);
    if (tables[1]) scaleTable(tables[1], jpgStdChromQuant, d);
    return 1;
}

long jpgInitBaselineDCTHuffmanTb(JPGHUFFTABLE* dc[4], JPGHUFFTABLE* ac[4]) {
    if (!dc || !ac) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -2);
        return -2;
    }
    if (dc[0]) loadStdHuff(dc[0], jpgStdDcLum);
    if (dc[1]) loadStdHuff(dc[1], jpgStdDcChrom);
    if (ac[0]) loadStdHuff(ac[0], jpgStdAcLum);
    if (ac[1]) loadStdHuff(ac[1], jpgStdAcChrom);
    return 1;
}

long jpgBuildQuantTb(int /*flag*/, JPGQUANTTABLE* table, int shift) {
    if (!table) {
        JLOG(kSrc, 1, "Error!!MSGOut: %d\n", -2);
        return -2;
    }
    const int32_t* aan = jpgAanScales();
    for (int i = 0; i < 64; ++i) {
        // Adding half of 2^shift rounds to nearest, so shift must be at least 1. A step of 3 with
        // a scale of 20000 and shift 12 gives (60000 + 2048) >> 12 = 15.
        const int32_t v = (table->quant[i] * aan[i] + (1 << (shift - 1))) >> shift;
        table->scaled[i] = v;
        // Exact reciprocals of the divisor: floor(x / v) == (x * recip) >> 32
        // for every |x| < 2^17 (x * v stays below 2^32), and
        // floor(x / v) == (x * recip32) >> shift for |x| < 2^14.
        table->recip[i] = v > 0 ? (0x100000000ull + static_cast<uint64_t>(v) - 1) / static_cast<uint64_t>(v) : 0;
        // Rounding log2 up keeps recip32 at no more than 2^15, so its product with a 14-bit x fits
        // in 32 bits. For v = 10 the shift is 18 and recip32 is 26215; x = 100 gives 2621500 >> 18
        // = 10.
        int log2v = 0;
        while (v > 0 && (1 << log2v) < v) ++log2v;
        table->shift[i] = static_cast<uint8_t>(14 + log2v);
        table->recip32[i] = v > 0 ? static_cast<uint32_t>(((1ull << table->shift[i]) + v - 1) / v) : 0;
    }
    return 1;
}

// Needs codes, sizes and the final count in place. Canonical codes ascend, so the codes with n
// leading ones form one run, and firstByOnes[n] is the index where it starts.
long jpgSortHuffTb(JPGHUFFTABLE* t) {
    if (!t) return 1;
    for (int n = 0; n <= 16; ++n) t->firstByOnes[n] = static_cast<uint8_t>(t->count > 255 ? 255 : t->count);
    t->firstByOnes[0] = 0;
    for (int i = 0; i < t->count && i < 256; ++i) {
        const int n = leadingOnes(t->codes[i], t->sizes[i]);
        if (n > 0 && t->firstByOnes[n] == t->count) t->firstByOnes[n] = static_cast<uint8_t>(i);
    }
    return 1;
}

long jpgBuildHuffTb(JPGHUFFTABLE* t) {
    if (!t) return 1;
    // Canonical codes (T.81 Annex C); counts were validated by the caller,
    // and the count is capped so nothing is written beyond the tables.
    int k = 0;
    uint32_t code = 0;
    for (int l = 1; l <= 16; ++l) {
        // Index and code rise together within a length, so index = valOffset[l] + code. With
        // counts 0, 1, 5 the 3-bit codes start at 2 while k is 1: the offset is -1, and code 010
        // maps to index 1.
        t->valOffset[l] = k - static_cast<int32_t>(code);
        for (int i = 0; i < t->bits[l - 1] && k < 256; ++i, ++k) {
            t->codes[k] = static_cast<uint16_t>(code++);
            t->sizes[k] = static_cast<uint8_t>(l);
        }
        // A length without codes gets -1, which no code can be less than or equal to; the entry at
        // 17 is the opposite, a bound that ends a search by length.
        t->maxCode[l] = t->bits[l - 1] ? static_cast<int32_t>(code) - 1 : -1;
        code <<= 1;
    }
    t->maxCode[17] = 0x7FFFFFFF;
    // The loops below read codes and sizes by index, so entries that received no code must not be
    // counted.
    if (t->count > k) t->count = k;
    jpgSortHuffTb(t);
    std::memset(t->prefix, 255, sizeof t->prefix);
    std::memset(t->fast, 0, sizeof t->fast);
    t->shortCodes = 0;
    for (int i = 0; i < t->count; ++i) {
        const int l = t->sizes[i];
        if (l <= 8) {
            // Each byte that begins with the code gets its index: 010 fills entries 64 to 95. The
            // value 255 is left where no code of up to 8 bits matches.
            const uint32_t start = static_cast<uint32_t>(t->codes[i]) << (8 - l);
            for (uint32_t j = 0; j < (1u << (8 - l)) && start + j < 256; ++j)
                t->prefix[start + j] = static_cast<uint8_t>(i);
            t->shortCodes = i + 1;
        }
        if (l <= 9) {
            // The same expansion for 9-bit prefixes, with the length in the high byte and the
            // symbol in the low one. Lengths start at 1, so an entry of 0 means that the code is
            // longer than 9 bits.
            const uint32_t start = static_cast<uint32_t>(t->codes[i]) << (9 - l);
            for (uint32_t j = 0; j < (1u << (9 - l)) && start + j < 512; ++j)
                t->fast[start + j] = static_cast<uint16_t>((l << 8) | t->huffval[i]);
        }
        t->ehufco[t->huffval[i]] = t->codes[i];
        t->ehufsi[t->huffval[i]] = static_cast<uint8_t>(l);
    }
    return 1;
}

// Stores the place of the first 0 bit from the top: 0x7F gives 0, 0xE0 gives 3 and 0xFF gives 8.
long jpgBuildZeroPositionTable(int /*unused*/, uint8_t* table) {
    if (!table) return 1;
    for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(leadingOnes(static_cast<uint32_t>(v), 8));
    return 1;
}
