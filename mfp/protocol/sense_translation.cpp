/*
 * Turns a block of sense data into one error code. The two bytes at 13 and 14 form a key that is
 * looked up in a table of ranges, and then the byte at 2 can override the result. It keeps no
 * state; the caller supplies all 24 bytes.
 */
#include "protocol/sense_translation.h"

namespace ksmfp {

namespace {

struct SenseRange {
    std::uint16_t first, last;  // key K = sense byte 13 * 256 + sense byte 14
    std::uint16_t code;         // code of `first`; a range counts up from it
    bool counts;
};

// The ranges do not overlap, so their order does not matter. Where counts is true the code rises
// with the key: 0x8002 gives 103 + 1 = 104, and 0x8108 gives 208. Otherwise the whole range shares
// one code.
constexpr SenseRange kSenseCodes[] = {
    {0x0000, 0x0000, 0, false},   {0x0006, 0x0006, 129, false}, {0x1501, 0x1501, 10, false},
    {0x1502, 0x1502, 189, false}, {0x1503, 0x1503, 190, false}, {0x1504, 0x1504, 179, false},
    {0x1A00, 0x1A00, 116, false}, {0x2000, 0x2000, 116, false}, {0x2400, 0x2400, 116, false},
    {0x2600, 0x2602, 116, false}, {0x2C02, 0x2C02, 116, false}, {0x2500, 0x2500, 154, false},
    {0x2900, 0x2900, 154, false}, {0x2F00, 0x2F00, 154, false}, {0x3D00, 0x3D00, 154, false},
    {0x4300, 0x4300, 154, false}, {0x4400, 0x4400, 154, false}, {0x4403, 0x4403, 154, false},
    {0x4700, 0x4700, 154, false}, {0x4900, 0x4900, 154, false}, {0x8006, 0x8008, 154, false},
    {0xA001, 0xA001, 154, false}, {0x4401, 0x4401, 191, false}, {0x4402, 0x4402, 192, false},
    {0x6000, 0x6000, 178, false}, {0x6001, 0x6001, 193, false}, {0x6002, 0x6002, 194, false},
    {0x6200, 0x6200, 176, false}, {0x8001, 0x8003, 103, true},  {0x8004, 0x8004, 184, false},
    {0x8005, 0x8005, 187, false}, {0x8009, 0x8009, 2025, false}, {0x8100, 0x8108, 200, true},
    {0x9000, 0x9000, 162, false},
};

constexpr std::uint32_t kOtherSense = 123;

}  // namespace

std::uint32_t TranslateSenseData(const std::uint8_t sense[kSenseSize]) {
    // The top bit is not part of the response code, so 0xF0 is accepted just like 0x70.
    const std::uint8_t response = sense[0] & 0x7F;
    if (response != 0x70 && response != 0x7F) return 0;
    const std::uint16_t key = static_cast<std::uint16_t>(sense[13] << 8 | sense[14]);
    // Stands for keys that no range contains.
    std::uint32_t code = kOtherSense;
    for (const SenseRange& r : kSenseCodes)
        if (key >= r.first && key <= r.last) {
            code = r.counts ? r.code + (key - r.first) : r.code;
            break;
        }
    const std::uint8_t nibble = sense[2] & 0x0F;
    // These tests replace whatever the table gave, including 0. Their order matters: 0x45 has the
    // low nibble 5 and first becomes 159, and only the later test of the whole byte makes it 158.
    if (nibble == 0x5 || nibble == 0xB) code = 159;
    if (nibble == 0x2) code = 101;
    if (sense[2] == 0x45) code = 158;
    return code;
}

}  // namespace ksmfp
