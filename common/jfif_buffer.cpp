// Allocation and growth of the JFIF writer's buffer.
#include "jfif_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "jfif_writer_log.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr int kAllocationAttempts = 100;  // the first try and 99 retries
constexpr long kRetryPauseNs = 10 * 1000;
// Compressed size per block of 8 x 8 pixels the first allocation allows for.
constexpr uint64_t kBlocksPerStripFactor = 135000;

BYTE* AllocateWithRetries(uint64_t bytes) {
    for (int attempt = 0; attempt < kAllocationAttempts; ++attempt) {
        if (void* p = std::malloc(static_cast<size_t>(bytes))) {
            return static_cast<BYTE*>(p);
        }
        const timespec pause{0, kRetryPauseNs};
        nanosleep(&pause, nullptr);
    }
    return nullptr;
}

// The first allocation: data size times a page factor plus 2 MiB, at least
// 4 MiB; 6 MiB when there are no data yet.
uint64_t FirstBufferSize(const JFIF* p, int64_t dataSize) {
    if (dataSize < 1) {
        return 6 * kMiB;
    }
    uint64_t factor = 8;
    if (p->nWidth >= 1) {
        const uint64_t h = (p->nHeight >= 32 && p->nHeight <= 65535) ? uint64_t(p->nHeight) : 2048;
        factor = (uint64_t(p->nWidth) + 7) / 8 * ((h + 7) / 8) / kBlocksPerStripFactor + 1;
    }
    return std::max<uint64_t>(uint64_t(dataSize) * factor + 2 * kMiB, 4 * kMiB);
}

}  // namespace

BYTE* JfifBufferBase(const JFIF* p) {
    return p->in.pJFIFMem != nullptr ? p->in.pJFIFMem : p->pJFIF;
}

uint64_t JfifHeldEnd(const JFIF* p) {
    const BYTE* base = JfifBufferBase(p);
    const uint64_t start = (base != nullptr && p->pJFIF != nullptr) ? uint64_t(p->pJFIF - base) : 0;
    return start + uint64_t(std::max(p->nJFIFSize, 0));
}

int JfifAllocateFirst(JFIF* p, int64_t dataSize) {
    if (p->pJFIF != nullptr || p->in.pJFIFMem != nullptr) {
        if (p->pJFIF == nullptr) {
            p->pJFIF = p->in.pJFIFMem;
        }
        return JTJMSG_Ok;
    }
    // The estimate is capped; what the first strip itself needs must fit.
    const uint64_t needed = KS_JFIF_HEADER_AREA + uint64_t(std::max<int64_t>(dataSize, 0)) + 2;
    const uint64_t size = std::min(FirstBufferSize(p, dataSize), kJfifMaxBuffer);
    BYTE* buffer = needed <= size ? AllocateWithRetries(size) : nullptr;
    if (buffer == nullptr) {
        JFIF_TRACE("Error!! Low memory!");
        return JTJMSG_MemoryException;
    }
    p->pJFIF = buffer;
    p->in.pJFIFMem = buffer;
    p->nJFIFSize = 0;
    p->nJFIFMemSize = static_cast<int>(size);
    return JTJMSG_Ok;
}

int JfifReserve(JFIF* p, uint64_t needed) {
    const uint64_t capacity = uint64_t(std::max(p->nJFIFMemSize, 0));
    if (needed <= capacity) {
        return JTJMSG_Ok;
    }
    if (p->in.pJFIFMem == nullptr) {
        // A buffer the caller supplied is not ours to replace.
        JFIF_TRACE("Error!! Wrong calling sequence.");
        return JTJMSG_WrongCallingSequence;
    }
    // Grow by at least the shortfall plus 1 MiB, at least 2 MiB, and at least
    // double, so a long page is copied a logarithmic number of times.
    const uint64_t step = std::max<uint64_t>(needed - capacity + kMiB + 2, 2 * kMiB);
    const uint64_t size = std::min(std::max(capacity + step, capacity * 2), kJfifMaxBuffer);
    BYTE* buffer = needed <= size ? AllocateWithRetries(size) : nullptr;
    if (buffer == nullptr) {
        JFIF_TRACE("Error!! Low memory!");
        return JTJMSG_MemoryException;
    }
    BYTE* old = p->in.pJFIFMem;
    const uint64_t held = JfifHeldEnd(p);
    std::memcpy(buffer, old, static_cast<size_t>(held));
    p->pJFIF = buffer + (p->pJFIF - old);
    std::free(old);
    p->in.pJFIFMem = buffer;
    p->nJFIFMemSize = static_cast<int>(size);
    return JTJMSG_Ok;
}
