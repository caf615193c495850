/*
 * Reserves pipe space in the constructor and settles each span once, either published with its
 * byte count or committed with 0 by Withdraw or the destructor. A null span pointer means nothing
 * is held, and Front and Rear then point at the transfer buffers.
 */
#include "reader/direct_chunk.h"

#include <cstring>

#include "pipe/ext_pipe.h"
#include "reader/io_thread_state.h"

DirectChunk::DirectChunk(IoThreadState& s, CExtPipe* pipe, uint32_t size) : m_s(s), m_pipe(pipe), m_size(size)
{
    if (pipe == nullptr || size == 0)
        return;
    m_span = pipe->Reserve(KS_PACKET_HEADER_SIZE + size);
    if (m_span != nullptr && s.form == KS_FORM_LOCKSTEP && s.rear != nullptr && s.rear != pipe)
        m_rearSpan = s.rear->TryReserve(size);
}

DirectChunk::~DirectChunk()
{
    if (m_span != nullptr)
        m_pipe->Commit(0);
    if (m_rearSpan != nullptr)
        m_s.rear->Commit(0);
}

uint8_t* DirectChunk::Front() const
{
    return m_span != nullptr ? m_span + KS_PACKET_HEADER_SIZE : m_s.frontBuffer;
}

uint8_t* DirectChunk::Rear() const
{
    return m_rearSpan != nullptr ? m_rearSpan : m_s.rearBuffer;
}

// Needs HasFront(), as the header is copied into the span unchecked. Fetch Front() beforehand,
// because afterwards it returns the transfer buffer.
bool DirectChunk::PublishFront(const PipePacketHeader& h)
{
    std::memcpy(m_span, &h, KS_PACKET_HEADER_SIZE);
    const bool ok = h.dwSize == m_size && m_pipe->Commit(KS_PACKET_HEADER_SIZE + m_size);
    m_span = nullptr;
    return ok;
}

bool DirectChunk::PublishRear()
{
    const bool ok = m_s.rear->Commit(m_size);
    m_rearSpan = nullptr;
    return ok;
}

void DirectChunk::Withdraw()
{
    if (m_span != nullptr) {
        // Copy before the commit, which gives up the span holding these bytes.
        std::memcpy(m_s.frontBuffer, m_span + KS_PACKET_HEADER_SIZE, m_size);
        m_pipe->Commit(0);
        m_span = nullptr;
    }
    if (m_rearSpan != nullptr) {
        std::memcpy(m_s.rearBuffer, m_rearSpan, m_size);
        m_s.rear->Commit(0);
        m_rearSpan = nullptr;
    }
}
