/*
 * Finds and prepares the private folder for the companion's lock files, then creates a named lock
 * file in it. Both functions write the path into the caller's buffer and return false if it does
 * not fit, so the buffer is meaningful only after true.
 */
#include "companion/companion_lock_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "log/driver_log.h"
#include "user_lock_folder.h"

bool CompanionLockFolder(char* path, size_t size)
{
    std::string why;
    std::string folder = kslock::PrivateUserFolder("TLKService", ".TLKService", &why);
    if (folder.empty()) {
        DbgPrintf(1, " no lock folder for the companion service: %s", why.c_str());
        return false;
    }
    if (!kslock::PreparePrivateFolder(folder)) {
        DbgPrintf(1, " lock folder %s is not private to this user", folder.c_str());
        return false;
    }
    // The empty case has already returned, so there is a character to remove.
    folder.pop_back();  // the callers add "/" and the name
    const int n = std::snprintf(path, size, "%s", folder.c_str());
    // snprintf returns the length it needed without the terminator, so a result equal to size
    // already means a cut path: 256 characters do not fit in 256 bytes.
    return n >= 0 && static_cast<size_t>(n) < size;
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
    // Only the file's existence and its path are wanted here; the descriptor itself holds no lock.
    close(fd);
    return true;
}
