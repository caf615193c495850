// What every stage thread does with packets: read a header and its
// payload, forward a packet unchanged, write a packet, and recognise the
// packet kinds. A read or write fails only once the pipe is aborted; the
// thread then ends.
#ifndef KS_STAGES_STAGE_PACKETS_H
#define KS_STAGES_STAGE_PACKETS_H

#include <cstdint>
#include <vector>

#include "pipe/ext_pipe.h"
#include "pipe/pipe_packet.h"

// Largest payload a stage takes into its work buffer. A larger size can only
// come from a broken header; the payload is then discarded and the packet
// becomes an error marker.
constexpr uint32_t KS_STAGE_MAX_PAYLOAD = 0x10000000;
constexpr int32_t KS_STAGE_FAILURE = -2999;
constexpr int32_t KS_STAGE_OUT_OF_MEMORY = -2006;

inline bool IsImageData(const PipePacketHeader& h)
{
    return h.dwPacketType == KS_PACKET_IMAGE_DATA && h.dwSize != 0;
}

// The end packets are those the page counts count (pipe/pipe_packet.h).
inline bool IsEndPacket(const PipePacketHeader& h)
{
    return CountsInPageCount(h.dwPacketType);
}

inline bool IsReleaseUnit(const PipePacketHeader& h)
{
    return h.dwPacketType == KS_PACKET_RELEASE_UNIT;
}

bool ReadHeader(CExtPipe* in, PipePacketHeader* h);
// Reads n payload bytes into `buffer` (grown as needed). *fits is false when
// n exceeds KS_STAGE_MAX_PAYLOAD or memory is short: the bytes are then
// discarded. False only when the pipe was aborted.
bool ReadPayload(CExtPipe* in, uint32_t n, std::vector<uint8_t>& buffer, bool* fits);
bool DiscardPayload(CExtPipe* in, uint32_t n);
bool WritePacket(CExtPipe* out, const PipePacketHeader& h, const uint8_t* payload, uint32_t n);
// Writes n zero bytes in pieces of at most `piece` bytes.
bool WriteZeros(CExtPipe* out, uint64_t n, uint32_t piece);
// Passes a packet on unchanged: header, then its payload.
bool ForwardPacket(CExtPipe* in, CExtPipe* out, const PipePacketHeader& h, std::vector<uint8_t>& scratch);
// An error marker: type 0, no payload, the status.
PipePacketHeader ErrorMarker(const PipePacketHeader& like, int32_t status);

#endif
