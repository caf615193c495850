// Files in shared folders such as /tmp/DrvLog: another user may have placed a
// link or a file of their own there. The log, the raw dumps and the log
// configuration are therefore opened without following links, created
// private to the user, and used only when the user (or root, for the
// configuration) owns them.
#ifndef KSMFP_PRIVATE_FILE_H
#define KSMFP_PRIVATE_FILE_H

#include <cstdio>

namespace ksmfp {

// A file descriptor for appending to `path`, created mode 0600 when missing;
// -1 when the path is a link, not a regular file, or owned by someone else.
int openPrivateAppend(const char* path);

// The configuration file opened for reading when it is a regular file owned
// by the user or by root; null otherwise (the caller then keeps defaults).
std::FILE* openTrustedConfig(const char* path);

}  // namespace ksmfp

#endif
