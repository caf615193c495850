// Tables of the encoder's vector kernels: the 16-bit quantiser constants
// and the zig-zag order of a block's non-zero mask.
#include "codec_tables.h"
#include "encoder_vector_kernels.h"

// With l = max(1, ceil(log2 d)) and m = ceil(2^(14 + l) / d) (at most
// 2^15): m = 2^(14 + l) / d + e / d with 0 <= e < d <= 2^l, so for
// 0 <= x < 2^14 the error x e / (d 2^(14 + l)) stays below 1 / d and
// floor(x m / 2^(14 + l)) == floor(x / d). The two multiply-highs take
// floor(4 x m / 2^16) and then divide that by 2^l exactly.
void jpgBuildVectorQuant(const JPGQUANTTABLE* table, JpgVectorQuant* out) {
    out->usable = table != nullptr;
    for (int i = 0; i < 64 && out->usable; ++i) {
        const int64_t d = table->scaled[i];
        if (d < 1 || d > 65536) {
            out->usable = false;
            break;
        }
        int l = 1;
        while ((int64_t{1} << l) < d) ++l;
        out->scale[i] = static_cast<uint16_t>(((int64_t{1} << (14 + l)) + d - 1) / d);
        out->post[i] = static_cast<uint16_t>(int64_t{1} << (16 - l));
    }
}

namespace {
struct ZigZagMasks {
    uint64_t table[8][256];
    ZigZagMasks() {
        const uint8_t* zz = jpgOrg2Zz();
        for (int row = 0; row < 8; ++row)
            for (int bits = 0; bits < 256; ++bits) {
                uint64_t m = 0;
                for (int u = 0; u < 8; ++u)
                    if (bits & (1 << u)) m |= uint64_t{1} << zz[row * 8 + u];
                table[row][bits] = m;
            }
    }
};
}  // namespace

const uint64_t (*jpgZigZagMaskTable())[256] {
    static const ZigZagMasks built;  // one-time, thread-safe initialisation
    return built.table;
}
