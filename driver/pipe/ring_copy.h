// Copying a writer's bytes into pipe storage. A ring much larger than the
// processor's caches is cold wherever the writer lands (the writer walks
// the whole ring even while the reader keeps pace), so an ordinary copy
// first reads every destination line from memory only to overwrite it.
// Large copies into such a ring bypass the caches instead; the reader
// takes the bytes from memory either way.
#ifndef KS_PIPE_RING_COPY_H
#define KS_PIPE_RING_COPY_H

#include <cstddef>

// Rings of at least this many bytes are taken to be cold.
constexpr long long kColdRingBytes = 16LL << 20;
// Copies shorter than this go through the caches (packet headers, small tails).
constexpr size_t kStreamedCopyBytes = 64 << 10;

// Copies `n` bytes into ring storage of `ringBytes` in all.
void CopyIntoRing(unsigned char* destination, const unsigned char* source, size_t n, long long ringBytes);

// The streamed copy itself, whatever the size; for tests and benchmarks.
void StreamCopyIntoRing(unsigned char* destination, const unsigned char* source, size_t n);

#endif
