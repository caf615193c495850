// Writing into the pipe in place: the writer's source fills a span of pipe
// storage directly and the span is published afterwards.
#include "pipe/ext_pipe.h"

#include <cstdint>

#include "log/driver_log.h"

// The span lies in the write block from the write position on. Free bytes
// always begin at the write position and run on through the ring, so once
// `n` are free the span is free; neither the reader nor a growing block
// (always inserted after the write block) touches it before it is published.
unsigned char* CExtPipe::ReserveSpan(long long n, bool wait)
{
    LockKsMutex(&m_Lock);
    unsigned char* span = nullptr;
    m_llReserved = 0;
    if (!m_byDiskMode && m_Write.node != nullptr && n > 0 && m_Write.offset + n <= m_llBlockSize) {
        GrowForWrite(n);
        while (wait && m_llFree < n && !m_aborted.load()) {
            DbgPrintf(2, "Pipe=%x Need to wait free for size=%lld",
                      static_cast<unsigned int>(reinterpret_cast<uintptr_t>(this)), n);
            m_llWriteWait = n;
            WaitKsCondition(&m_WriteCondition, &m_Lock);
            GrowForWrite(n);
        }
        if (m_llFree >= n && !m_aborted.load()) {
            span = m_Write.node->block + m_Write.offset;
            m_llReserved = n;
        }
    }
    UnlockKsMutex(&m_Lock);
    return span;
}

unsigned char* CExtPipe::Reserve(unsigned int n)
{
    return ReserveSpan(n, true);
}

unsigned char* CExtPipe::TryReserve(unsigned int n)
{
    return ReserveSpan(n, false);
}

bool CExtPipe::Commit(unsigned int n)
{
    LockKsMutex(&m_Lock);
    const bool ok = !m_aborted.load() && static_cast<long long>(n) <= m_llReserved;
    if (ok && n > 0) {
        Advance(m_Write, n);
        m_llData += n;
        m_llFree -= n;
        m_qwTraffic += n;
        WakeReaderIfSatisfied();
    }
    m_llReserved = 0;
    RewindIfEmpty();
    UnlockKsMutex(&m_Lock);
    return ok;
}
