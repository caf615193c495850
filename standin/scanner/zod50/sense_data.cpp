/*
 * Lays a Sense out as a fixed 44-byte block; bytes no field fills stay zero.
 */
#include "zod50/sense_data.h"

#include "zod50/be_bytes.h"

namespace emu::zod {

std::array<uint8_t, 44> Sense::encode(uint16_t ctrlId) const {
    std::array<uint8_t, 44> d{};
    putBe16(&d[0], ctrlId);
    d[2] = 1;
    d[3] = 40;
    d[4] = 0x70;
    d[5] = key & 0x0F;
    // The code is split high byte first: 0x8004 gives 0x80 here, 0x04 next.
    d[7] = uint8_t(ascq >> 8);
    d[8] = uint8_t(ascq);
    putBe32(&d[9], info);
    putBe32(&d[19], width);
    putBe32(&d[23], height);
    putBe32(&d[27], size);
    putBe16(&d[31], jpegRestartInterval);
    putBe32(&d[33], bytesPerLine);
    putBe32(&d[37], modeBit);
    return d;
}

}  // namespace emu::zod
