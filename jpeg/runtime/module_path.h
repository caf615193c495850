// Finds the folder of the loaded module that holds this library's code.
#ifndef KS_JPEG_MODULE_PATH_H
#define KS_JPEG_MODULE_PATH_H

#include <cstdint>

// Writes the folder (ending with "/") into buffer; returns its length, 0
// when it cannot be found or does not fit.
uint32_t GetCurrentPath(uint32_t length, char* buffer);

// Buffered line reader over a file descriptor: 0 with a line, -1 at the end.
int PVGetLineFromAFileDescriptor(int fd, char* line, int lineSize, char* readBuffer,
                                 int readSize, char** position);

#endif
