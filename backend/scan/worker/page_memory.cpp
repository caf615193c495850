#include "scan/worker/page_memory.h"

#include <sys/mman.h>

#include <cstdlib>

BYTE* AllocatePageMemory(uint64_t size) {
  // calloc of 0 bytes may give null; one byte keeps "allocated" unambiguous.
  if (size < KS_PAGE_MAPPING_THRESHOLD) return static_cast<BYTE*>(std::calloc(size ? size : 1, 1));
  if (size > SIZE_MAX) return nullptr;
  // Anonymous pages read as zero and are only backed once written.
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<BYTE*>(p);
}

void ReleasePageMemory(BYTE* block, uint64_t size) {
  if (!block) return;
  if (size < KS_PAGE_MAPPING_THRESHOLD) {
    std::free(block);
    return;
  }
  munmap(block, static_cast<size_t>(size));
}
