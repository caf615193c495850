/*
 * Finds the folder of the library that holds this code by searching /proc/self/maps for the
 * executable mapping around the address of GetBackendCurrentPath. That function draws lines from
 * PVGetLineFromAFileDescriptor and tests them with FolderOfMapsLine until one matches. The reader
 * keeps the end of its buffered data in a global, so two descriptors cannot be read in turns. A
 * folder once found is cached and serves later calls without opening the map again.
 */
#include "module_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sanei/sanei_debug.h"

namespace {
// End of the buffered data of the line reader (one reader at a time).
char* g_pEndOfStreamData = nullptr;

char g_cachedFolder[320] = {};
// Zero means that no folder has been found yet, so a failed search is repeated on the next call.
unsigned g_cachedLength = 0;

// Refills the stream buffer; false at end of input or on a read error.
bool FillStreamBuffer(int fd, char* buffer, int size, char** cursor) {
  ssize_t got = read(fd, buffer, static_cast<size_t>(size - 1));
  if (got <= 0) {
    *cursor = nullptr;
    g_pEndOfStreamData = nullptr;
    return false;
  }
  buffer[got] = '\0';
  *cursor = buffer;
  g_pEndOfStreamData = buffer + got;
  return true;
}
}  // namespace

int PVGetLineFromAFileDescriptor(int iFileDescriptor, char* caLineRead, int iSizeOfLineReadArray,
                                 char* caBufferOfStream, int iSizeOfBufferOfStreamArray,
                                 char** cppPollingBufferOfStream) {
  if (!caLineRead || iSizeOfLineReadArray < 1 || !caBufferOfStream || iSizeOfBufferOfStreamArray < 2 ||
      !cppPollingBufferOfStream)
    return -1;
  caLineRead[0] = '\0';
  char*& cursor = *cppPollingBufferOfStream;
  if (!cursor || cursor >= g_pEndOfStreamData) {
    // Failing here, before any character is taken, tells end of input (-1) from an empty line,
    // which returns 0 with an empty text.
    if (!FillStreamBuffer(iFileDescriptor, caBufferOfStream, iSizeOfBufferOfStreamArray, &cursor)) return -1;
  }
  int len = 0;
  for (;;) {
    if (cursor >= g_pEndOfStreamData) {
      // The line goes on in the next block; at end of input the partial line counts.
      if (!FillStreamBuffer(iFileDescriptor, caBufferOfStream, iSizeOfBufferOfStreamArray, &cursor)) break;
    }
    char c = *cursor++;
    if (c == '\n') break;
    caLineRead[len++] = c;
    if (len == iSizeOfLineReadArray - 1) break;  // cut; the rest comes as the next line
  }
  caLineRead[len] = '\0';
  return 0;
}

bool FolderOfMapsLine(const char* line, uintptr_t address, char* folder, unsigned size) {
  if (!std::strstr(line, " r-xp ") || !std::strchr(line, '/')) return false;
  const size_t field_len = std::strcspn(line, " \t");
  std::string field(line, field_len);
  const size_t dash = field.rfind('-');
  if (dash == std::string::npos) return false;
  const uintptr_t start = std::strtoull(field.substr(0, dash).c_str(), nullptr, 16);
  const uintptr_t end = std::strtoull(field.substr(dash + 1).c_str(), nullptr, 16);
  // The end address is exclusive: a range "7f00-7f10" holds 0x7f0f but not 0x7f10.
  if (address < start || address >= end) return false;
  const char* first = std::strchr(line, '/');
  const char* last = std::strrchr(line, '/');
  // The length includes the last '/': for "/usr/lib/sane/libx.so" the slashes are at 0 and 13, so
  // 14 characters, "/usr/lib/sane/", are copied.
  const size_t len = static_cast<size_t>(last - first) + 1;
  if (len + 1 > size) return false;
  std::memcpy(folder, first, len);
  folder[len] = '\0';
  return true;
}

unsigned GetBackendCurrentPath(unsigned size, char* path) {
  if (!size || !path) return 0;
  std::memset(path, 0, size);
  if (g_cachedLength == 0) {
    // The process's own memory map, read directly.
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char line[2048];
    char stream[2048];
    char* cursor = nullptr;
    char folder[320] = {};
    const uintptr_t self = reinterpret_cast<uintptr_t>(&GetBackendCurrentPath);
    bool found = false;
    while (PVGetLineFromAFileDescriptor(fd, line, sizeof line, stream, sizeof stream, &cursor) == 0) {
      if (!found) found = FolderOfMapsLine(line, self, folder, sizeof folder - 1);
    }
    close(fd);
    if (!found) return 0;
    std::memcpy(g_cachedFolder, folder, sizeof folder);
    g_cachedLength = static_cast<unsigned>(std::strlen(g_cachedFolder));
  }
  // Too small a buffer fails this call only; the cache stays, so a later call with more room
  // succeeds.
  if (g_cachedLength + 1 > size) return 0;
  std::memcpy(path, g_cachedFolder, g_cachedLength);
  if (path[g_cachedLength - 1] != '/' && g_cachedLength + 2 <= size) path[g_cachedLength] = '/';
  return static_cast<unsigned>(std::strlen(path));
}
