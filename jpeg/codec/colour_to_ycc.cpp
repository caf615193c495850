// RGB -> YCbCr contribution tables in 12-bit fixed point.
#include <cmath>

#include "encoder.h"

namespace {
int32_t fixed12(double k) { return static_cast<int32_t>(std::trunc(4096.0 * k + 0.5)); }

struct Builder {
    JpgRgbTables t;
    Builder() {
        // Coefficients per component (Y, Cb, Cr) of R, G and B; negative
        // products round toward zero.
        const int32_t cr[3] = {fixed12(0.299), fixed12(-0.16876), fixed12(0.5)};
        const int32_t cg[3] = {fixed12(0.587), fixed12(-0.33124), fixed12(-0.41868)};
        const int32_t cb[3] = {fixed12(0.114), fixed12(0.5), fixed12(-0.08132)};
        const int32_t offset[3] = {0, 128 * 4096, 128 * 4096};
        for (int v = 0; v < 256; ++v) {
            for (int c = 0; c < 3; ++c) {
                t.r[c][v] = cr[c] * v;
                t.g[c][v] = cg[c] * v;
                t.b[c][v] = cb[c] * v;
            }
            t.b[1][v] += offset[1];  // the +128 of Cb rides on the blue table
            t.b[2][v] += offset[2];  // and that of Cr too
        }
    }
};
}  // namespace

const JpgRgbTables& jpgCreateRGBToYCbCr() {
    static const Builder built;  // one-time, thread-safe initialisation
    return built.t;
}
