#include "companion/companion_lock_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log/driver_log.h"

namespace {

// A folder this user owns and nobody else may read, write or enter.
bool IsPrivateFolder(const char* path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const char* path)
{
    if (mkdir(path, 0700) != 0 && errno != EEXIST)
        return false;
    if (IsPrivateFolder(path))
        return true;
    DbgPrintf(1, " lock folder %s is not private to this user", path);
    return false;
}

}  // namespace

bool CompanionLockFolder(char* path, size_t size)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    int n;
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
        n = std::snprintf(path, size, "%s/TLKService", runtime);
    else
        n = std::snprintf(path, size, "/tmp/TLKService-%u", static_cast<unsigned>(geteuid()));
    if (n < 0 || static_cast<size_t>(n) >= size)
        return false;
    return MakePrivateFolder(path);
}

bool PrepareCompanionLockFile(const char* name, char* path, size_t size)
{
    char folder[256];
    if (!CompanionLockFolder(folder, sizeof(folder)))
        return false;
    const int n = std::snprintf(path, size, "%s/%s", folder, name);
    if (n < 0 || static_cast<size_t>(n) >= size)
        return false;
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}
