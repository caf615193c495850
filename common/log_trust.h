// Who may steer the logs. The shared log folder in /tmp, the configuration
// file in it and the folder that file names can each be put in place by any
// local user; the drivers and the backend follow them only when the current
// user (or root, for the shared folder and its file) controls them, so that
// nobody else can make a process write its logs, or a user's pages, into a
// folder of their choosing. One set of rules for every deliverable.
#ifndef KS_LOG_TRUST_H
#define KS_LOG_TRUST_H

#include <string>

namespace kslog {

enum class Trust {
    Missing,  // not there: the log simply stays off
    Trusted,
    Refused,  // there, but someone else could have placed or changed it
};

// The shared log folder: a real folder (not a link), owned by the user or
// root and writable by no one else.
Trust CheckLogFolder(const char* folder);

// Opens a configuration file for reading when its folder passes
// CheckLogFolder and the file is a regular file, not a link, owned by the
// user or root and writable by no one else. Returns the descriptor or -1;
// `trust` (optional) says why there is none.
int OpenLogConfig(const char* path, Trust* trust);

// A folder the logs or dumps may go into: it exists (links followed) and is
// the user's own, writable by no one else.
bool IsOwnFolder(const char* folder);

// The folder part of a path, with its final "/" ("/tmp/DrvLog/" for
// "/tmp/DrvLog/Debug.conf", "./" when the path has no folder).
std::string FolderOf(const char* path);

// Tells on standard error, once per library, that the log stays off and why.
void ReportLogRefused(const char* library, const char* reason);

}  // namespace kslog

#endif
