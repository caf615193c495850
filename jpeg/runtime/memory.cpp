// Allocators and memory accounting of the JPEG codec library.
#include "memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "debug_log.h"
#include "jpg_result.h"

namespace {
constexpr const char* kSrc = "./Public.cpp";
// Added to the size of each accounted block, so the totals exceed the bytes requested.
constexpr uint32_t kNodeOverhead = 24;

struct UsageNode {
    void* block;
    uint32_t bytes;
    UsageNode* next;
};

std::mutex g_usageMutex;  // accounting may run from several pipeline threads
UsageNode* g_head = nullptr;
UsageNode* g_tail = nullptr;
uint32_t g_current = 0;
uint32_t g_max = 0;
std::atomic<uint64_t> g_limit{jpg::kMaxAllocation};

bool accountingOn() { return (jpg::logLevel() & jpg::kLevelAccounting) != 0; }

// Saturates instead of wrapping: 4294967290 plus 24 would wrap to 18 in 32 bits, so it is held at
// 4294967295.
uint32_t accounted(size_t size) {
    uint64_t v = static_cast<uint64_t>(size) + kNodeOverhead;
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// Serves both allocators. A null buffer means a fresh block; otherwise the block is reused or
// grown with its contents kept. A request over the limit is refused before the buffer is touched.
void* allocate(void* buffer, size_t size, int flags) {
    if (size > g_limit.load(std::memory_order_relaxed)) return nullptr;
    void* result = nullptr;
    if (buffer) {
        // The heap may give more than was asked for, so the usable size decides: a block with 4096
        // usable bytes serves a request for 100 unchanged and is not shrunk.
        if (malloc_usable_size(buffer) >= size) {
            result = buffer;
        } else {
            result = std::realloc(buffer, size ? size : 1);
            if (!result) return nullptr;  // the old buffer stays the caller's
        }
    } else {
        // malloc(0) may return null, which would read as a failure, so an empty request gets one
        // byte.
        result = std::malloc(size ? size : 1);
        if (!result) return nullptr;
    }
    if (flags & jpg::kAllocZero) std::memset(result, 0, size);
    if (accountingOn()) MemoryUsage_Add(buffer, result, static_cast<uint32_t>(
        size > 0xFFFFFFFFull ? 0xFFFFFFFFull : size));
    return result;
}

void release(void* block) {
    if (!block) return;
    if (accountingOn()) MemoryUsage_Sub(block);
    std::free(block);
}
}  // namespace

namespace jpg {
void setAllocationLimit(uint64_t bytes) {
    g_limit = bytes == 0 || bytes > kMaxAllocation ? kMaxAllocation : bytes;
}

bool sizeProduct(uint64_t a, uint64_t b, uint64_t* out) {
    // Dividing first keeps the product from overflowing 64 bits. With a = 65536 the quotient is
    // 16384, so b = 16384 passes with exactly 1 GiB, while 16385 fails and leaves *out unwritten.
    if (a != 0 && b > kMaxAllocation / a) return false;
    *out = a * b;
    return *out <= kMaxAllocation;
}
}  // namespace jpg

void* AllocateMemoryInternal(void* buffer, size_t size, int flags) {
    return allocate(buffer, size, flags);
}
void* AllocateMemory(void* buffer, size_t size, unsigned long flags) {
    return allocate(buffer, size, static_cast<int>(flags));
}
void* FreeMemoryInternal(void* block) {
    release(block);
    return nullptr;
}
void jpgFreeCallerMemory(void* block) { release(block); }
void* jpgAllocateRetry(void* buffer, size_t size) { return AllocateMemoryInternal(buffer, size, 0); }
void* jpgAllocateRetryExt(void* buffer, size_t size) { return AllocateMemory(buffer, size, 0); }

// Moves an existing node to the new address or appends one. An old block without a node, for
// example one made while accounting was off, is entered as new.
void MemoryUsage_Add(void* oldBlock, void* newBlock, uint32_t size) {
    const uint32_t bytes = accounted(size);
    std::lock_guard<std::mutex> lock(g_usageMutex);
    UsageNode* node = nullptr;
    if (oldBlock) {
        for (node = g_head; node && node->block != oldBlock; node = node->next) {
        }
    }
    if (node) {
        node->block = newBlock;
        // A node's size only grows, since a reused block is not shrunk: 1000 bytes count as 1024,
        // a later 2000 adds 1000, and a later 500 changes nothing.
        if (bytes > node->bytes) {
            g_current += bytes - node->bytes;
            node->bytes = bytes;
        }
    } else {
        // Plain malloc, because allocate() could come back here and lock the mutex this thread
        // already holds.
        node = static_cast<UsageNode*>(std::malloc(sizeof(UsageNode)));
        if (!node) {
            JLOG(kSrc, 1, "Warning!!Memory allocation failed on MemoryUsage.\n");
            return;
        }
        *node = UsageNode{newBlock, bytes, nullptr};
        if (g_tail) g_tail->next = node; else g_head = node;
        g_tail = node;
        g_current += bytes;
    }
    if (g_current > g_max) g_max = g_current;
}

void MemoryUsage_Sub(void* block) {
    std::lock_guard<std::mutex> lock(g_usageMutex);
    UsageNode* prev = nullptr;
    for (UsageNode* node = g_head; node; prev = node, node = node->next) {
        if (node->block != block) continue;
        if (prev) prev->next = node->next; else g_head = node->next;
        // Removing the last node moves the tail back; it becomes null with an empty list, which
        // tells the next insertion to set the head.
        if (g_tail == node) g_tail = prev;
        g_current = node->bytes > g_current ? 0 : g_current - node->bytes;
        std::free(node);
        return;
    }
}

// Frees the nodes but not the blocks they describe; releasing such a block later finds no node and
// changes no counter.
void MemoryUsage_Reset() {
    std::lock_guard<std::mutex> lock(g_usageMutex);
    while (g_head) {
        UsageNode* next = g_head->next;
        std::free(g_head);
        g_head = next;
    }
    g_tail = nullptr;
    g_current = g_max = 0;
}

uint32_t MemoryUsage_Current() {
    std::lock_guard<std::mutex> lock(g_usageMutex);
    return g_current;
}
uint32_t MemoryUsage_Max() {
    std::lock_guard<std::mutex> lock(g_usageMutex);
    return g_max;
}

long MemoryAllocationTest(void* buffer, long* status) {
    JLOG(kSrc, 9, "In\n");
    long msg = jpg::kMsgOk, st = jpg::kStNone;
    if (jpg::logLevel() & jpg::kLevelVerbosityMask) {
        if (buffer) JLOG(kSrc, 9, "In: Testing to read from pBuffer, pBuffer=%p\n", buffer);
        JLOG(kSrc, 9, "In: Memory allocation testing...\n");
        // The probe takes the normal allocation path, so a limit set below 4096 makes it fail too.
        void* probe = AllocateMemoryInternal(nullptr, 4096, 0);
        if (!probe) {
            JLOG(kSrc, 1, ": Exception!!Critical issue!!Memory Test - Failed!!\n");
            msg = jpg::kMsgException;
            st = jpg::kStProbeFailed;
        }
        FreeMemoryInternal(probe);
        JLOG(kSrc, 9, "Out: Memory Test - Msg=%ld, Status=%ld\n", msg, st);
    }
    jpg::putStatus(status, st);
    return msg;
}
