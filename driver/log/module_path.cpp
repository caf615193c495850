/*
 * Finds the folder of the module this code was linked into by looking up the address of one of its
 * own functions in the process memory map. The map is read line by line until an executable,
 * file-backed mapping holds the address, and the path on that line is cut after its last slash. A
 * result of `size` or more means the folder did not fit, so callers must compare it with `size`
 * and not just test for zero.
 */
#include "log/module_path.h"

#include <cstring>

#include "log/driver_log.h"

namespace {

constexpr size_t kMapsLineSize = 1024;

bool LineHoldsAddress(const char* line, uintptr_t address)
{
    // Code sits in private executable mappings, and a slash tells a file path from an entry such
    // as [vdso]. CopyFolder relies on that slash being there.
    if (std::strstr(line, " r-xp ") == nullptr || std::strchr(line, '/') == nullptr)
        return false;
    unsigned long start = 0;
    unsigned long end = 0;
    if (std::sscanf(line, "%lx-%lx ", &start, &end) != 2)
        return false;
    // The end address is exclusive: it already belongs to whatever is mapped next.
    return start <= address && address < end;
}

uint32_t CopyFolder(const char* line, char* buffer, uint32_t size)
{
    const char* first = std::strchr(line, '/');
    const char* last = std::strrchr(line, '/');
    const size_t length = static_cast<size_t>(last - first) + 1;  // keeps the last "/"
    std::memset(buffer, 0, size);
    // The terminator needs a byte too. "/usr/lib/" has 9 characters, so a size of 9 gives 10 back
    // and a size of 10 is enough.
    if (length >= size)
        return static_cast<uint32_t>(length + 1);
    std::memcpy(buffer, first, length);
    return static_cast<uint32_t>(length);
}

}  // namespace

uint32_t KsFindModuleFolder(FILE* maps, uintptr_t address, char* buffer, uint32_t size)
{
    if (maps == nullptr || buffer == nullptr || size == 0)
        return 0;
    char line[kMapsLineSize];
    bool continuation = false;
    while (std::fgets(line, sizeof(line), maps) != nullptr) {
        // The rest of an over-long line is not a line of its own.
        const bool wasContinuation = continuation;
        // At the end of the file a missing newline is just an unterminated last line, not a piece
        // with more to come.
        continuation = std::strchr(line, '\n') == nullptr && !std::feof(maps);
        if (wasContinuation)
            continue;
        if (LineHoldsAddress(line, address))
            return CopyFolder(line, buffer, size);
    }
    return 0;
}

DWORD GetLLDFilePathLinux(char* buffer, DWORD size)
{
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr)
        return 0;
    const uintptr_t self = reinterpret_cast<uintptr_t>(&GetLLDFilePathLinux);
    const uint32_t result = KsFindModuleFolder(maps, self, buffer, size);
    std::fclose(maps);
    return result;
}
