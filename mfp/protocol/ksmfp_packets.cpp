/*
 * Converts commands and statuses between their structs and fixed wire blocks of 64 and 32 bytes,
 * field by field at explicit offsets. Nothing is validated here; runPass checks the decoded ID,
 * check code and status code.
 */
#include "protocol/ksmfp_packets.h"

#include <cstring>

#include "base/little_endian.h"

namespace ksmfp {

void encodeCommand(const KSMFP_Command& cmd, std::uint8_t out[kCommandSize]) {
    // Bytes 26 to 63 have no field written to them, so this is what makes them zero on the wire.
    std::memset(out, 0, kCommandSize);
    std::memcpy(out, cmd.IDCode, sizeof cmd.IDCode);
    putLE<std::uint64_t>(out + 8, cmd.DataSize);
    putLE<std::uint32_t>(out + 16, cmd.CheckCode);
    putLE<std::uint16_t>(out + 20, cmd.OPCode);
    putLE<std::uint16_t>(out + 22, cmd.Class);
    putLE<std::uint16_t>(out + 24, cmd.ReTryCount);
}

void decodeStatus(const std::uint8_t in[kStatusSize], KSMFP_Status& status) {
    std::memcpy(status.ID, in, sizeof status.ID);
    status.StatusCode = getLE<std::uint32_t>(in + 4);
    status.DataSize = getLE<std::uint64_t>(in + 8);
    status.CheckCode = getLE<std::uint32_t>(in + 16);
    std::memcpy(status.Reserved, in + 20, sizeof status.Reserved);
}

}  // namespace ksmfp
