// The library's own file log: a 32-bit level word, a log folder, text
// messages and raw dumps. Files are opened without following links and
// created mode 0600; folders are created mode 0700.
#ifndef KS_JPEG_DEBUG_LOG_H
#define KS_JPEG_DEBUG_LOG_H

#include <cstdint>
#include <cstddef>

namespace jpg {
constexpr uint32_t kLevelVerbosityMask = 0x0FFFFFFFu;
constexpr uint32_t kLevelAccounting = 0x20000000u;
constexpr uint32_t kLevelDumps = 0x40000000u;
constexpr uint32_t kLevelAll = 0x80000000u;
constexpr size_t kLogFolderSize = 256;

uint32_t logLevel();
void setLogLevel(uint32_t level);
// Copy of the log folder text (empty at load).
void logFolder(char* out, size_t outSize);
// True when a message of this level would be written (checked before any
// formatting happens).
bool logWanted(uint32_t messageLevel);
// Creates the log folder (one level, mode 0700) when logging is on.
void createLogFolder(const char* folder);
}  // namespace jpg

void DebugVarInitilize(int level, const char* folder);
void SetFixedFolder(const char* folder);
void MDBG(uint32_t level, const char* logName, const char* prefix, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void MDBG_RAWLv(uint32_t level, const void* data, uint32_t size, const char* fileName);
void MDBG_IMG(uint32_t level, const void* data, long width, long height, long bytesPerLine,
              const char* fileName);

// Message levels carry bit 31 so that a level word with bit 31 writes them.
#define JPG_LV(n) (0x80000000u | (uint32_t)(n))
// One log line "[source:line] function ..." formatted only when wanted.
#define JLOG(src, n, fmt, ...)                                                        \
    do {                                                                              \
        if (jpg::logWanted(JPG_LV(n)))                                                \
            MDBG(JPG_LV(n), "", "", "[%s:%d] %s " fmt, src, __LINE__, __func__,       \
                 ##__VA_ARGS__);                                                      \
    } while (0)

#endif
