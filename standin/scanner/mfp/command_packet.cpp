/*
 * Decodes the host's command packet and builds the device's status block, both with little-endian
 * fields at fixed offsets. Parsing separates packets that cannot be used from those that merely
 * deserve a remark, and a short text form of a packet serves the trace.
 */
#include "command_packet.h"

#include <cstdio>
#include <cstring>

#include "le_bytes.h"

namespace emu::mfp {

ParsedCommand parseCommand(const uint8_t* data, size_t size) {
    ParsedCommand r;
    // Read before the checks, so that even a rejected packet can be answered with its own check
    // code. Below 20 bytes it stays 0.
    if (size >= 20) r.packet.checkCode = getLe32(data + 16);
    if (size != kCommandSize) {
        r.problem = "command packet of " + std::to_string(size) + " bytes, not 64";
        return r;
    }
    if (std::memcmp(data, kCommandId, 8) != 0) {
        r.problem = "command packet without \"#VAZU123\"";
        return r;
    }
    r.packet.dataSize = getLe64(data + 8);
    r.packet.opcode = getLe16(data + 20);
    r.packet.cls = getLe16(data + 22);
    r.packet.retry = getLe16(data + 24);
    // From here the packet is usable. A reserved byte that is not 0 fills in problem but leaves ok
    // true, and only the first such byte is named.
    r.ok = true;
    for (size_t i = 26; i < kCommandSize; ++i) {
        if (data[i] != 0) {
            r.problem = "reserved byte " + std::to_string(i) + " of the command packet is not 0";
            break;
        }
    }
    return r;
}

// The id is at 0, the code at 4, the size at 8 and the check code at 16; bytes 20 to 31 stay 0.
std::vector<uint8_t> statusBlock(uint32_t code, uint64_t dataSize, uint32_t checkCode) {
    std::vector<uint8_t> b(kStatusSize, 0);
    std::memcpy(b.data(), kStatusId, 4);
    putLe(b.data() + 4, code, 4);
    putLe(b.data() + 8, dataSize, 8);
    putLe(b.data() + 16, checkCode, 4);
    return b;
}

std::string describe(const CommandPacket& c) {
    char text[160];
    std::snprintf(text, sizeof text, "op=0x%04x class=%u size=%llu check=0x%08x retry=%u",
                  static_cast<unsigned>(c.opcode), static_cast<unsigned>(c.cls),
                  static_cast<unsigned long long>(c.dataSize), static_cast<unsigned>(c.checkCode),
                  static_cast<unsigned>(c.retry));
    return text;
}

}  // namespace emu::mfp
