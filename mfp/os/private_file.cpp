/*
 * Opens files that may lie in shared folders. Ownership is checked on the open descriptor, not the
 * path, so the file checked is the one used.
 */
#include "os/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log_trust.h"

namespace ksmfp {

namespace {

bool isRegularOwnedBy(int fd, bool rootAllowed) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return st.st_uid == geteuid() || (rootAllowed && st.st_uid == 0);
}

}  // namespace

int openPrivateAppend(const char* path) {
    // O_NOFOLLOW makes the open fail on a final link; mode 0600 applies only to a file created
    // here.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (!isRegularOwnedBy(fd, false)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::FILE* openTrustedConfig(const char* path, kslog::Trust* trust) {
    int fd = kslog::OpenLogConfig(path, trust);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "r");
    // Without a stream nobody else would close the descriptor; with one, fclose does.
    if (!f) close(fd);
    return f;
}

}  // namespace ksmfp
