// Finding the folder of the driver library from the process memory map.
#ifndef KS_LOG_MODULE_PATH_H
#define KS_LOG_MODULE_PATH_H

#include <cstdint>
#include <cstdio>

// Reads a memory map in the format of /proc/self/maps and copies into
// `buffer` the folder (ending with "/") of the executable mapping that holds
// `address`. Returns the length of the folder text, 0 when no mapping holds
// the address, or the size that would be needed (more than `size`) when it
// does not fit; in that case the buffer holds an empty text.
uint32_t KsFindModuleFolder(FILE* maps, uintptr_t address, char* buffer, uint32_t size);

#endif
