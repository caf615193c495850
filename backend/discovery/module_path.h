// Finding the folder of the backend library from the process memory map.
#ifndef KS_MODULE_PATH_H
#define KS_MODULE_PATH_H

#include <cstdint>

// Delivers the next line of the descriptor without its '\n': 0 when a line
// was delivered, -1 at end of input. The caller keeps the stream buffer and
// the cursor between calls and sets the cursor to null before the first.
int PVGetLineFromAFileDescriptor(int iFileDescriptor, char* caLineRead, int iSizeOfLineReadArray,
                                 char* caBufferOfStream, int iSizeOfBufferOfStreamArray,
                                 char** cppPollingBufferOfStream);

// The folder of the memory-map line whose executable range holds `address`
// (first '/' to last '/' of its path); false when no line does.
bool FolderOfMapsLine(const char* line, uintptr_t address, char* folder, unsigned size);

// Copies the backend library's folder, ending in '/', into path (size bytes,
// zero-filled first) and returns its length; 0 when it cannot be found.
unsigned GetBackendCurrentPath(unsigned size, char* path);

#endif
