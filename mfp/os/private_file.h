// Files in shared folders such as /tmp/DrvLog: another user may have placed a
// link or a file of their own there. The log, the raw dumps and the log
// configuration are therefore opened without following links, created
// private to the user, and used only when the user (or root, for the
// configuration) owns them and no one else may write them.
#ifndef KSMFP_PRIVATE_FILE_H
#define KSMFP_PRIVATE_FILE_H

#include <cstdio>

#include "log_trust.h"

namespace ksmfp {

// A file descriptor for appending to `path`, created mode 0600 when missing;
// -1 when the path is a link, not a regular file, or owned by someone else.
int openPrivateAppend(const char* path);

// The configuration file opened for reading when it is a regular file in a
// trusted folder, owned by the user or by root and writable by no one else;
// null otherwise (the caller then keeps defaults). `trust` (optional) tells
// a missing file from a refused one.
std::FILE* openTrustedConfig(const char* path, kslog::Trust* trust = nullptr);

}  // namespace ksmfp

#endif
