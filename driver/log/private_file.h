// Files of the log in shared folders such as /tmp: opened without following
// links, created mode 0600, and used only when they are regular files of the
// current user, so that another local user can neither redirect nor read
// what the driver writes.
#ifndef KS_LOG_PRIVATE_FILE_H
#define KS_LOG_PRIVATE_FILE_H

#include <cstddef>

enum class KsPrivateFileMode {
    Append,   // add at the end, create when missing
    Replace,  // write from empty, create when missing
};

// Writes the bytes into the file; false when the file cannot be used or the
// write fails.
bool KsWritePrivateFile(const char* path, const void* data, size_t length, KsPrivateFileMode mode);

// Opens a configuration file for reading: a regular file, not a link, in a
// trusted folder, belonging to the current user or root and writable by no
// one else.
// Returns the descriptor, or -1.
int KsOpenTrustedConfig(const char* path);

#endif
