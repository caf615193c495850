// Opening a file that a user or a service put in place (a configuration
// file, TLK.json) only when it is a regular file of bounded size: a FIFO
// would block the open, a device such as /dev/zero never ends.
#ifndef KS_REGULAR_FILE_H
#define KS_REGULAR_FILE_H

#include <cstdint>
#include <cstdio>

// A read-only descriptor of `path` when it is a regular file (links are
// followed) of at most max_bytes; -1 otherwise, with the reason in *why
// when why is not null. The open never waits for a writer.
int OpenRegularFile(const char* path, uint64_t max_bytes, const char** why);

// The same as a stream, or null.
FILE* OpenRegularFileStream(const char* path, uint64_t max_bytes, const char** why);

#endif
