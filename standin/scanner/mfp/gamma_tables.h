// The four gamma tables the host sends (opcode 0x25): 0 grey, 1 red,
// 2 green, 3 blue; 256 16-bit entries each, identity at power-on.
#ifndef KS_EMU_MFP_GAMMA_TABLES_H
#define KS_EMU_MFP_GAMMA_TABLES_H

#include <array>
#include <cstdint>

namespace emu::mfp {

class GammaTables {
public:
    GammaTables();
    void set(unsigned channel, const uint8_t* littleEndianTable);
    // The table's value for a sample, cut to a byte: the host fills its
    // tables with byte values.
    uint8_t apply(unsigned channel, uint8_t value) const { return static_cast<uint8_t>(tables_[channel][value]); }
    uint16_t entry(unsigned channel, uint8_t index) const { return tables_[channel][index]; }

private:
    std::array<std::array<uint16_t, 256>, 4> tables_;
};

}  // namespace emu::mfp

#endif
