// One chunk of image data read straight into the device pipes: the data
// packet's header and payload are reserved in the side's pipe (and, in
// lockstep form, the rear bytes in the rear pipe), the device read fills
// the payload in place, and a chunk read whole is published as it lies.
// A read that ends otherwise (page end, condition, error) leaves the bytes
// in the transfer buffers instead, where the page-end handling finds them,
// so every packet stays what the copying path writes.
#ifndef KS_READER_DIRECT_CHUNK_H
#define KS_READER_DIRECT_CHUNK_H

#include <cstdint>

#include "pipe/pipe_packet.h"

class CExtPipe;
struct IoThreadState;

class DirectChunk {
public:
    // Reserves a packet of `size` payload bytes in `pipe`. The rear span is
    // taken only when free at once: the front packet is not yet published,
    // and a reader may need it before it frees the rear pipe.
    DirectChunk(IoThreadState& s, CExtPipe* pipe, uint32_t size);
    ~DirectChunk();

    DirectChunk(const DirectChunk&) = delete;
    DirectChunk& operator=(const DirectChunk&) = delete;

    // Where the read puts the front (or only) side and the rear side.
    uint8_t* Front() const;
    uint8_t* Rear() const;
    bool HasFront() const { return m_span != nullptr; }
    bool HasRear() const { return m_rearSpan != nullptr; }

    // Publish the packet under `h`, whose payload must be the whole chunk,
    // and the rear bytes; false once the pipe is aborted. The spans' bytes
    // stay readable after publishing until this thread writes on.
    bool PublishFront(const PipePacketHeader& h);
    bool PublishRear();
    // Moves the bytes read to the transfer buffers and gives the spans up.
    void Withdraw();

private:
    IoThreadState& m_s;
    CExtPipe* m_pipe;
    uint32_t m_size;
    uint8_t* m_span = nullptr;      // header, then payload
    uint8_t* m_rearSpan = nullptr;
};

#endif
