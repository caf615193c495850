/*
 * Writes log files by descriptor: the file is opened without truncation, the open descriptor is
 * checked for type and owner, and then the file is emptied if asked and the bytes are written.
 * Opening a configuration file is handed on to kslog::OpenLogConfig.
 */
#include "log/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "log_trust.h"

namespace {

bool IsOwnRegularFile(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    // The test runs on the open descriptor, not on the path, so the file that was checked is the
    // file that gets written even if the name is changed in between.
    return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        // A write may take fewer bytes than asked, so the loop moves on by the count returned. On
        // an error the earlier part stays in the file.
        const ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

bool KsWritePrivateFile(const char* path, const void* data, size_t length, KsPrivateFileMode mode)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (mode == KsPrivateFileMode::Append)
        flags |= O_APPEND;
    // The mode 0600 counts only when this call creates the file; an existing one keeps its
    // permissions.
    const int fd = open(path, flags, 0600);
    if (fd < 0)
        return false;
    // Truncation waits for the ownership check, so a file of another user
    // is never emptied.
    bool ok = IsOwnRegularFile(fd);
    if (ok && mode == KsPrivateFileMode::Replace)
        ok = ftruncate(fd, 0) == 0;
    // With a length of 0, data may be null; Replace then just leaves an empty file.
    if (ok && length > 0)
        ok = WriteAll(fd, static_cast<const char*>(data), length);
    close(fd);
    return ok;
}

int KsOpenTrustedConfig(const char* path)
{
    return kslog::OpenLogConfig(path, nullptr);
}
