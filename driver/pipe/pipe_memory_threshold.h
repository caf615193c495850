// The free-memory bound below which a pipe keeps its storage in memory.
#ifndef KS_PIPE_PIPE_MEMORY_THRESHOLD_H
#define KS_PIPE_PIPE_MEMORY_THRESHOLD_H

#include <cstdint>

// min(hard limit, (MemFree + Buffers + Cached) kB x (1024 / divider)) from
// the text of /proc/meminfo; the hard limit when MemFree is not there.
unsigned long long DiskModeThresholdFromText(const char* meminfo, uint32_t divider, unsigned long long hardLimit);
// The same for this machine; the hard limit when /proc/meminfo cannot be read.
unsigned long long DiskModeThreshold(uint32_t divider, unsigned long long hardLimit);

#endif
