// The module folder comes from the process's memory map, read directly:
// the executable mapping that holds the code of GetCurrentPath names the
// real file (links resolved) of ksapi, or of whatever links this library.
#include "module_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "debug_log.h"

namespace {
constexpr const char* kSrc = "./Public.cpp";
constexpr size_t kMaxDirectory = 320;
std::mutex g_dirMutex;
char g_directory[kMaxDirectory] = "";
uint32_t g_directoryLength = 0;
thread_local char* t_bufferEnd = nullptr;  // end of the reader's buffered data

// Parses "start-end" at the head of a maps line.
bool rangeHolds(const char* line, uintptr_t address) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line, "%llx-%llx", &start, &end) != 2) return false;
    return address >= start && address < end;
}

// The folder part of a maps line: from its first "/" to its last "/".
bool folderOfLine(const char* line, char* out, size_t outSize, uint32_t* length) {
    const char* first = std::strchr(line, '/');
    const char* last = std::strrchr(line, '/');
    if (!first || !last) return false;
    size_t n = static_cast<size_t>(last - first) + 1;
    if (n + 1 > outSize) return false;
    std::memcpy(out, first, n);
    out[n] = '\0';
    *length = static_cast<uint32_t>(n);
    return true;
}

bool findDirectory() {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const uintptr_t self = reinterpret_cast<uintptr_t>(&GetCurrentPath);
    char line[2048], readBuffer[2048];
    char* position = nullptr;
    bool found = false;
    while (!found && PVGetLineFromAFileDescriptor(fd, line, sizeof line, readBuffer,
                                                  sizeof readBuffer, &position) == 0) {
        if (!std::strstr(line, " r-xp ") || !std::strchr(line, '/')) continue;
        if (!rangeHolds(line, self)) continue;
        found = folderOfLine(line, g_directory, sizeof g_directory, &g_directoryLength);
    }
    close(fd);
    return found;
}
}  // namespace

int PVGetLineFromAFileDescriptor(int fd, char* line, int lineSize, char* readBuffer,
                                 int readSize, char** position) {
    if (!line || lineSize < 1 || !readBuffer || readSize < 2 || !position) return -1;
    int used = 0;
    line[0] = '\0';
    for (;;) {
        if (!*position || *position >= t_bufferEnd) {
            ssize_t n;
            do {
                n = read(fd, readBuffer, static_cast<size_t>(readSize - 1));
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                *position = nullptr;
                t_bufferEnd = nullptr;
                return used > 0 ? 0 : -1;  // the last line may lack a line feed
            }
            readBuffer[n] = '\0';
            *position = readBuffer;
            t_bufferEnd = readBuffer + n;
        }
        while (*position < t_bufferEnd) {
            char c = *(*position)++;
            if (c == '\n') {
                line[used] = '\0';
                return 0;
            }
            if (used >= lineSize - 1) {  // cut: the rest comes with the next call
                --*position;
                line[used] = '\0';
                return 0;
            }
            line[used++] = c;
            line[used] = '\0';
        }
    }
}

uint32_t GetCurrentPath(uint32_t length, char* buffer) {
    if (length == 0 || !buffer) return 0;
    buffer[0] = '\0';
    std::lock_guard<std::mutex> lock(g_dirMutex);
    if (g_directoryLength == 0 && !findDirectory()) {
        g_directory[0] = '\0';
        g_directoryLength = 0;
        JLOG(kSrc, 1, "Error!!The module folder was not found.\n");
        return 0;
    }
    if (g_directoryLength + 1 > length) return 0;
    std::memcpy(buffer, g_directory, g_directoryLength + 1);
    return g_directoryLength;
}
