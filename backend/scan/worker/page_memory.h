// Memory of the page-sized buffers the backend keeps for a job (the handle's
// two page buffers and the page slots).
#ifndef KS_PAGE_MEMORY_H
#define KS_PAGE_MEMORY_H

#include <cstdint>

#include "ks_base_types.h"

// From this size on a buffer is mapped from the system on its own and given
// back to it when released. A page-sized block that went through malloc
// would stay in the allocator's arenas once it is freed (glibc raises its
// mmap threshold to the size of every mapped block freed, up to 32 MiB, so
// the next page-sized blocks come from the arenas), and the scattered
// blocks of several threads make the process grow over a long batch.
constexpr uint64_t KS_PAGE_MAPPING_THRESHOLD = 1u << 20;

// `size` zero-filled bytes (one byte for a size of 0), or null.
BYTE* AllocatePageMemory(uint64_t size);
// Gives back a block of AllocatePageMemory; `size` is the size it was
// allocated with. A null block is ignored.
void ReleasePageMemory(BYTE* block, uint64_t size);

#endif
