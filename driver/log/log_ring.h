// The ring buffer of the buffered log. Writers format one line at a time
// straight into the ring (the print lock keeps them one at a time); the
// drain thread copies finished lines out to the file.
//
// A line always has kLineRoom contiguous bytes at the writer position: when
// fewer remain before the end, the writer moves to the start and the skipped
// tail (the tail gap) is never written out. Equal reader and writer offsets
// always mean "empty": a wrap that would land the writer on the reader waits
// for the drain instead.
#ifndef KS_LOG_LOG_RING_H
#define KS_LOG_LOG_RING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "os/ks_mutex.h"

class KsLogRing {
public:
    static constexpr uint32_t kLineRoom = 256;
    static constexpr uint32_t kDefaultSize = 0x80000;

    // Receives one contiguous piece of finished lines, in order.
    using Sink = std::function<void(const char* data, size_t length)>;

    // Throws std::bad_alloc when the ring or its lock cannot be made.
    explicit KsLogRing(uint32_t size = kDefaultSize);
    ~KsLogRing();
    KsLogRing(const KsLogRing&) = delete;
    KsLogRing& operator=(const KsLogRing&) = delete;

    // Waits until a line of up to kLineRoom bytes fits and returns where to
    // write it; null when the drain made no room within maxWaitMs.
    char* WaitFreeSpace(uint32_t maxWaitMs);
    // Publishes a line of `length` bytes (without terminating zero) written
    // at the position WaitFreeSpace returned.
    void CheckUpdate(uint32_t length);
    // Hands every finished byte to the sink and frees it; the number of
    // bytes handed over.
    size_t Drain(const Sink& sink);

    uint32_t Size() const { return m_size; }

private:
    bool HasRoomLocked() const;

    std::unique_ptr<char[]> m_buffer;
    uint32_t m_size;
    uint32_t m_readerOffset = 0;
    uint32_t m_writerOffset = 0;
    uint32_t m_tailGap = 0;
    crit_Info m_lock;
};

#endif
