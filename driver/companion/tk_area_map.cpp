/*
 * Checks the owner, mode and size of an already open area and only then maps it, so a refused area
 * never reaches the address space. On failure the caller's map pointer is left as it was, and the
 * descriptor remains the caller's to close in both cases.
 */
#include "companion/tk_area_map.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool MapTKArea(int fd, const TKAreaDescription& area, uint8_t** map, const char** error)
{
    struct stat st;
    // Any permission bit for group or others refuses the area: mode 0600 passes, 0640 does not.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        *error = "shared memory belongs to another user or is open to others";
        return false;
    }
    // A smaller area would fault on access beyond its end.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) < area.size) {
        *error = "shared memory is smaller than its transfers";
        return false;
    }
    const int protection = area.driverWrites ? PROT_READ | PROT_WRITE : PROT_READ;
    // MAP_SHARED is what makes the driver's writes visible to the service; a private mapping would
    // keep them in this process.
    void* mapped = mmap(nullptr, area.size, protection, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        *error = std::strerror(errno);
        return false;
    }
    *map = static_cast<uint8_t*>(mapped);
    return true;
}
