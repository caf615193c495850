#include "log/log_ring.h"

#include <unistd.h>
#include <chrono>
#include <new>

namespace {

constexpr useconds_t kRoomPollMicroseconds = 10;

}  // namespace

KsLogRing::KsLogRing(uint32_t size) : m_buffer(new char[size]), m_size(size)
{
    if (size < 4 * kLineRoom)
        throw std::bad_alloc();
    InitialInvalidKsCriticalSection(&m_lock);
    if (!CreateKsCriticalSection(&m_lock))
        throw std::bad_alloc();
}

KsLogRing::~KsLogRing()
{
    DestroyKsCriticalSection(&m_lock);
}

bool KsLogRing::HasRoomLocked() const
{
    const uint32_t r = m_readerOffset;
    const uint32_t w = m_writerOffset;
    uint32_t freeBytes = r - w;
    if (w >= r)
        freeBytes = m_size - w + r;
    if (freeBytes <= kLineRoom)
        return false;
    // With the reader at the start, a line that makes the writer wrap would
    // put the writer onto the reader and the ring would read as empty.
    if (r == 0 && w + 2 * kLineRoom >= m_size)
        return false;
    return true;
}

char* KsLogRing::WaitFreeSpace(uint32_t maxWaitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
    for (;;) {
        EnterKsCriticalSection(&m_lock);
        const bool room = HasRoomLocked();
        const uint32_t w = m_writerOffset;
        LeaveKsCriticalSection(&m_lock);
        if (room)
            return m_buffer.get() + w;
        if (std::chrono::steady_clock::now() >= deadline)
            return nullptr;
        usleep(kRoomPollMicroseconds);
    }
}

void KsLogRing::CheckUpdate(uint32_t length)
{
    EnterKsCriticalSection(&m_lock);
    m_writerOffset += length;
    if (m_size - m_writerOffset < kLineRoom) {
        m_tailGap = m_size - m_writerOffset;
        m_writerOffset = 0;
    }
    LeaveKsCriticalSection(&m_lock);
}

size_t KsLogRing::Drain(const Sink& sink)
{
    EnterKsCriticalSection(&m_lock);
    const uint32_t r = m_readerOffset;
    const uint32_t w = m_writerOffset;
    const uint32_t gap = m_tailGap;
    LeaveKsCriticalSection(&m_lock);
    if (r == w)
        return 0;

    // The bytes up to the writer offset read above are complete; the file
    // is written outside the lock.
    size_t handed = 0;
    const bool wrapped = w < r;
    const char* base = m_buffer.get();
    if (!wrapped) {
        sink(base + r, w - r);
        handed = w - r;
    } else {
        const uint32_t end = m_size - gap;
        if (end > r) {
            sink(base + r, end - r);
            handed += end - r;
        }
        if (w != 0) {
            sink(base, w);
            handed += w;
        }
    }

    EnterKsCriticalSection(&m_lock);
    m_readerOffset = w;
    // Only the gap this pass stepped over is cleared; a wrap that happened
    // after the offsets were read keeps its gap for the next pass.
    if (wrapped)
        m_tailGap = 0;
    LeaveKsCriticalSection(&m_lock);
    return handed;
}
