/*
 * Judges by type, owner and write permission whether a log folder or configuration file may be
 * followed. OpenLogConfig cuts the folder out of its path with FolderOf, puts it through
 * CheckLogFolder and only then opens the file and examines it through the descriptor. The one
 * piece of shared state is the flag that limits ReportLogRefused to a single message.
 */
#include "log_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kslog {

namespace {

constexpr mode_t kWriteByOthers = S_IWGRP | S_IWOTH;

bool OwnedByUserOrRoot(const struct stat& st)
{
    return st.st_uid == geteuid() || st.st_uid == 0;
}

std::atomic<bool> gReported{false};

}  // namespace

Trust CheckLogFolder(const char* folder)
{
    std::string path = folder != nullptr ? folder : "";
    // A final "/" would make lstat look through a link.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    // An empty path never reaches lstat, so errno says nothing about it and it counts as Missing
    // by its own test. Other lookup errors, such as a denied search, give Refused.
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || path.empty() ? Trust::Missing : Trust::Refused;
    // The sticky bit does not help: mode 1777 still has both write bits and is refused, while 0755
    // passes.
    if (!S_ISDIR(st.st_mode) || !OwnedByUserOrRoot(st) || (st.st_mode & kWriteByOthers) != 0)
        return Trust::Refused;
    return Trust::Trusted;
}

int OpenLogConfig(const char* path, Trust* trust)
{
    Trust verdict = path != nullptr ? CheckLogFolder(FolderOf(path).c_str()) : Trust::Missing;
    int fd = -1;
    if (verdict == Trust::Trusted) {
        // O_NONBLOCK: a FIFO in its place must not hold the caller; it is
        // refused below as not a regular file.
        fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // With O_NOFOLLOW a link as the last part of the path fails with ELOOP, hence Refused.
        if (fd < 0) {
            verdict = errno == ENOENT ? Trust::Missing : Trust::Refused;
        } else {
            struct stat st;
            // Asking the descriptor, not the name, ties the answer to the file that will be read,
            // even if the name is replaced meanwhile.
            if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OwnedByUserOrRoot(st) ||
                (st.st_mode & kWriteByOthers) != 0) {
                close(fd);
                fd = -1;
                verdict = Trust::Refused;
            } else {
                const int flags = fcntl(fd, F_GETFL);
                if (flags >= 0)
                    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            }
        }
    }
    if (trust != nullptr)
        *trust = verdict;
    return fd;
}

bool IsOwnFolder(const char* folder)
{
    struct stat st;
    if (folder == nullptr || folder[0] == '\0' || stat(folder, &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & kWriteByOthers) == 0;
}

std::string FolderOf(const char* path)
{
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    if (slash == nullptr)
        return "./";
    // The + 1 keeps the slash: in "/a.conf" it is at offset 0, which gives "/".
    return std::string(path, static_cast<size_t>(slash - path) + 1);
}

void ReportLogRefused(const char* library, const char* reason)
{
    if (gReported.exchange(true))
        return;
    std::fprintf(stderr, "%s: log off: %s\n", library, reason);
}

}  // namespace kslog
