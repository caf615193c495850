// The JFIF writer's buffer: first allocation sized from the first strip and
// the page geometry, geometric growth, retries when memory is short. All
// sizes are worked out in 64 bits; a buffer never exceeds what the record's
// int fields can describe.
#ifndef KS_JFIF_BUFFER_H
#define KS_JFIF_BUFFER_H

#include <cstdint>

#include "jfif_writer.h"

// The largest buffer the record can describe.
constexpr uint64_t kJfifMaxBuffer = 0x7FFFFFFF;

// Start of the buffer that holds the data (the allocation, or the caller's
// buffer when there is none).
BYTE* JfifBufferBase(const JFIF* p);
// Offset just past the held data.
uint64_t JfifHeldEnd(const JFIF* p);

// Makes a first buffer when the record has none (dataSize may be 0).
int JfifAllocateFirst(JFIF* p, int64_t dataSize);
// Makes room for `needed` bytes from the buffer's start, keeping the held
// data; a caller-supplied buffer cannot grow.
int JfifReserve(JFIF* p, uint64_t needed);

#endif
