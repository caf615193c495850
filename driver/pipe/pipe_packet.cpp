/*
 * Builds packet headers whose pad bytes are zeroed with the fields.
 */
#include "pipe/pipe_packet.h"

#include <cstring>

PipePacketHeader MakePacketHeader(uint32_t type)
{
    PipePacketHeader h;
    std::memset(&h, 0, sizeof(h));
    h.dwPacketType = type;
    return h;
}
