// The library's two allocators (work buffers and buffers handed to callers),
// the optional accounting of bytes in use and the memory probe.
#ifndef KS_JPEG_MEMORY_H
#define KS_JPEG_MEMORY_H

#include <cstddef>
#include <cstdint>

namespace jpg {
constexpr int kAllocZero = 0x40;
// The largest single buffer the library allocates; larger requests fail as
// out of memory instead of exhausting the machine.
constexpr uint64_t kMaxAllocation = 0x40000000ull;  // 1 GiB

// a * b (+ c) in 64 bits; false on overflow or above kMaxAllocation.
bool sizeProduct(uint64_t a, uint64_t b, uint64_t* out);

// Lowers the largest buffer either allocator hands out (0: back to
// kMaxAllocation), so that tests reach the paths taken when memory is short.
void setAllocationLimit(uint64_t bytes);
}  // namespace jpg

void* AllocateMemoryInternal(void* buffer, size_t size, int flags);
void* AllocateMemory(void* buffer, size_t size, unsigned long flags);
void* FreeMemoryInternal(void* block);
void* jpgAllocateRetry(void* buffer, size_t size);
void* jpgAllocateRetryExt(void* buffer, size_t size);

void MemoryUsage_Add(void* oldBlock, void* newBlock, uint32_t size);
void MemoryUsage_Sub(void* block);
void MemoryUsage_Reset();
uint32_t MemoryUsage_Current();
uint32_t MemoryUsage_Max();

long MemoryAllocationTest(void* buffer, long* status);

// Releases a buffer handed to a caller (the export FreeMemory does this).
void jpgFreeCallerMemory(void* block);

#endif
