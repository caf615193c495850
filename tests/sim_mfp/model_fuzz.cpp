// Drives the device model with arbitrary host behaviour: raw OUT
// transfers, well-formed command packets with arbitrary fields, and reads
// of arbitrary sizes. The model must never crash, overrun or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mfp_options.h"
#include "mfp_usb_model.h"

namespace {

constexpr uint16_t kOpcodes[] = {0x00, 0x10, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x24, 0x25, 0x26, 0x27,
                                 0x29, 0x2D, 0x30, 0x31, 0x50, 0x51, 0x1000, 0x1001, 0x1002, 0x1003,
                                 0x1004, 0x1005, 0x1006, 0x1007, 0x1040, 0x1044, 0x1045, 0x1050, 0x1051};

struct Input {
    const uint8_t* p;
    size_t left;
    uint8_t byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    uint32_t word() { return byte() | byte() << 8; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    emu::mfp::MfpUsbModel model(emu::mfp::parseMfpOptions({{"sheets", "2"}}));
    Input in{data, size};
    std::vector<uint8_t> buf;
    while (in.left > 0) {
        switch (in.byte() % 3) {
            case 0: {  // raw bytes, often a window or a table
                buf.resize(in.word() % 2048);
                for (auto& b : buf) b = in.byte();
                model.bulkOut(0x02, buf.data(), buf.size());
                break;
            }
            case 1: {  // a command packet with arbitrary fields
                buf.assign(64, 0);
                std::memcpy(buf.data(), "#VAZU123", 8);
                const uint16_t op = kOpcodes[in.byte() % std::size(kOpcodes)];
                const uint32_t size = in.word() * (in.byte() % 4 == 0 ? 64 : 1);
                std::memcpy(&buf[8], &size, 4);
                buf[16] = in.byte();
                buf[20] = op & 0xFF;
                buf[21] = op >> 8;
                buf[22] = in.byte() % 5;
                buf[24] = in.byte() % 3;
                model.bulkOut(0x02, buf.data(), buf.size());
                break;
            }
            default: {
                buf.resize(in.word() % 70000);
                model.bulkIn(0x82, buf.data(), buf.size());
                break;
            }
        }
    }
    return 0;
}
