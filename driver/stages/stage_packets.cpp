/*
 * Moves packets through the pipes as a header followed by dwSize payload bytes. A payload that
 * cannot be kept is still read off the pipe, because the next read must begin at a header. Pipe
 * failures return false, while an unfit payload is reported separately through a flag.
 */
#include "stages/stage_packets.h"

#include <algorithm>
#include <new>

bool ReadHeader(CExtPipe* in, PipePacketHeader* h)
{
    return in->Read(KS_PACKET_HEADER_SIZE, reinterpret_cast<unsigned char*>(h));
}

bool ReadPayload(CExtPipe* in, uint32_t n, std::vector<uint8_t>& buffer, bool* fits)
{
    *fits = n <= KS_STAGE_MAX_PAYLOAD;
    // The buffer never shrinks here, so its size can exceed n; the packet's own size tells how
    // many bytes are valid.
    if (*fits && buffer.size() < n) {
        try {
            buffer.resize(n);
        } catch (const std::bad_alloc&) {
            *fits = false;
        }
    }
    if (!*fits)
        return DiscardPayload(in, n);
    return n == 0 || in->Read(n, buffer.data());
}

bool DiscardPayload(CExtPipe* in, uint32_t n)
{
    return n == 0 || in->Read(n, nullptr);
}

bool WritePacket(CExtPipe* out, const PipePacketHeader& h, const uint8_t* payload, uint32_t n)
{
    if (!out->Write(KS_PACKET_HEADER_SIZE, reinterpret_cast<const unsigned char*>(&h)))
        return false;
    return n == 0 || out->Write(n, payload);
}

bool WriteZeros(CExtPipe* out, uint64_t n, uint32_t piece)
{
    if (piece == 0)
        piece = 0x10000;
    // With n = 150000 and piece = 0, this holds 65536 zeros and the loop writes 65536, 65536 and
    // 18928 bytes.
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(n, piece)), 0);
    while (n > 0) {
        const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(n, zeros.size()));
        if (!out->Write(part, zeros.data()))
            return false;
        n -= part;
    }
    return true;
}

bool ForwardPacket(CExtPipe* in, CExtPipe* out, const PipePacketHeader& h, std::vector<uint8_t>& scratch)
{
    bool fits = true;
    if (!ReadPayload(in, h.dwSize, scratch, &fits))
        return false;
    // The payload is already consumed at this point, so the marker takes the place of the whole
    // packet.
    if (!fits)
        return WritePacket(out, ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0);
    return WritePacket(out, h, scratch.data(), h.dwSize);
}

PipePacketHeader ErrorMarker(const PipePacketHeader& like, int32_t status)
{
    PipePacketHeader h = MakePacketHeader(KS_PACKET_IMAGE_DATA);
    h.bADFStatus = like.bADFStatus;
    h.lStatusLong = status;
    return h;
}
