// Device JPEG: one baseline JFIF stream per page side, encoded with
// libjpeg-turbo using the quantisation tables the host sent (or the
// device's own), no restart markers.
#ifndef KS_SIM_JPEG_PAGE_ENCODER_H
#define KS_SIM_JPEG_PAGE_ENCODER_H

#include <array>
#include <cstdint>
#include <vector>

namespace emu::zod {

struct QuantTables {
    std::array<uint8_t, 64> luma, chroma;  // natural order
    // The device's own tables (the standard tables at quality 75).
    static QuantTables deviceDefault();
};

// samples: RGB (components 3) or grey (components 1), width * height pixels.
// subFormat for colour: 1 H2V2, 2 H2V1, 3 one-by-one sampling.
std::vector<uint8_t> encodeJpeg(const uint8_t* samples, uint32_t width, uint32_t height, int components,
                                int subFormat, const QuantTables& tables);

}  // namespace emu::zod

#endif
