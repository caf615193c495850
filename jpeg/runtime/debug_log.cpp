// File log of the JPEG codec library.
#include "debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Atomic so that the level test can run before the mutex is taken; 0 turns off messages, dumps and
// folder creation alike.
std::atomic<uint32_t> g_level{0};
char g_folder[jpg::kLogFolderSize] = "";
std::mutex g_logMutex;  // guards the folder, the name table and the files

constexpr int kMaxNames = 50;
constexpr size_t kMaxNameLen = 50;  // names of 50 characters or more are refused
constexpr const char* kDefaultLogName = "PVJPGDebugLog.Log";
constexpr off_t kRolloverSize = 0x1000000;
constexpr int kOpenTries = 1024;

char g_names[kMaxNames][kMaxNameLen];
int g_nameCount = 0;
// Index of the name used last, tried before the table is searched; -1 until a first name is
// stored.
int g_lastName = -1;

// Looks a name up in the table; appends it when new. Returns its index or -1
// when the table is full; isNew tells a first use in this process.
int findOrAddName(const char* name, bool* isNew) {
    *isNew = false;
    if (g_lastName >= 0 && std::strcmp(g_names[g_lastName], name) == 0) return g_lastName;
    for (int i = 0; i < g_nameCount; ++i) {
        if (std::strcmp(g_names[i], name) == 0) return g_lastName = i;
    }
    // With the table full, MDBG drops messages for a 51st name, while the names already stored
    // keep working.
    if (g_nameCount >= kMaxNames) return -1;
    std::snprintf(g_names[g_nameCount], kMaxNameLen, "%s", name);
    *isNew = true;
    return g_lastName = g_nameCount++;
}

bool buildPath(const char* name, char* path, size_t size) {
    // snprintf returns the length the whole path needs, so n >= size means it was cut and is
    // refused. An empty folder adds no slash, which leaves the name relative to the working
    // directory.
    int n = std::snprintf(path, size, "%s%s%s", g_folder, g_folder[0] ? "/" : "", name);
    return n > 0 && static_cast<size_t>(n) < size;
}

// Opens a file in a possibly shared folder: no link is followed, a new file
// is private to the user, and only a regular file of our own is written.
int openPrivate(const char* path, int extraFlags) {
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extraFlags, 0600);
    if (fd < 0) return -1;
    struct stat st;
    // Checked on the open descriptor rather than the path, so the file examined is the one written
    // even if the path changes meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// write may take only part of the data, so the loop advances by n. An interrupted call is
// repeated; any other error drops the rest without telling the caller.
void writeAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        len -= static_cast<size_t>(n);
    }
}

bool levelPasses(uint32_t word, uint32_t message) {
    if (word == 0) return false;
    // Bit 31 in both words passes whatever the verbosity: word 0x80000000 lets 0x80000006 through.
    // Without it in the word the low 28 bits decide, so word 2 passes 0x80000002 and refuses
    // 0x80000003.
    if ((word & jpg::kLevelAll) && (message & jpg::kLevelAll)) return true;
    return (word & jpg::kLevelVerbosityMask) >= (message & jpg::kLevelVerbosityMask);
}

}  // namespace

namespace jpg {

uint32_t logLevel() { return g_level.load(std::memory_order_relaxed); }
void setLogLevel(uint32_t level) { g_level.store(level, std::memory_order_relaxed); }

void logFolder(char* out, size_t outSize) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::snprintf(out, outSize, "%s", g_folder);
}

bool logWanted(uint32_t messageLevel) { return levelPasses(logLevel(), messageLevel); }

void createLogFolder(const char* folder) {
    // The result of mkdir is not looked at: the folder may exist already, and if it cannot be
    // made, opening the log fails later and the message is dropped.
    if (folder && folder[0] && logLevel() != 0) mkdir(folder, 0700);
}

}  // namespace jpg

void DebugVarInitilize(int level, const char* folder) {
    // The level is stored first, because SetFixedFolder creates the folder only when logging is
    // already on.
    jpg::setLogLevel(static_cast<uint32_t>(level));
    SetFixedFolder(folder);
}

void SetFixedFolder(const char* folder) {
    char copy[jpg::kLogFolderSize];
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        // A null or a text of 256 bytes or more keeps the previous folder; 255 characters still
        // fit with the terminator. g_folder itself is left out because snprintf must not copy a
        // buffer onto itself.
        if (folder && folder != g_folder && std::strlen(folder) < jpg::kLogFolderSize)
            std::snprintf(g_folder, sizeof g_folder, "%s", folder);
        // Copied under the lock so that mkdir can run after the lock is released.
        std::snprintf(copy, sizeof copy, "%s", g_folder);
    }
    jpg::createLogFolder(copy);
}

void MDBG(uint32_t level, const char* logName, const char* prefix, const char* format, ...) {
    if (!levelPasses(jpg::logLevel(), level)) return;
    if (!logName || std::strlen(logName) >= kMaxNameLen) return;
    // JLOG passes an empty name, which selects the default log.
    const char* name = logName[0] ? logName : kDefaultLogName;

    // Held until the file is closed, so messages of different threads do not mix and the name
    // table stays consistent.
    std::lock_guard<std::mutex> lock(g_logMutex);
    bool isNew = false;
    if (findOrAddName(name, &isNew) < 0) return;
    char path[600];
    if (!buildPath(name, path, sizeof path)) return;

    int fd = -1;
    // O_APPEND places each write at the current end of the file, also after the truncation below.
    // A failed open is retried at once, up to kOpenTries times, before the message is given up.
    for (int i = 0; i < kOpenTries && fd < 0; ++i) fd = openPrivate(path, O_APPEND);
    if (fd < 0) return;

    std::string text;
    if (isNew) {
        struct stat st;
        // The size is tested only at the first use of a name in this process, so a log may grow
        // past kRolloverSize while the process runs.
        if (fstat(fd, &st) == 0 && st.st_size > kRolloverSize && ftruncate(fd, 0) == 0)
            text += "Delete the previous log data.\n";
        time_t now = time(nullptr);
        struct tm tmNow;
        char when[64] = "";
        if (localtime_r(&now, &tmNow)) asctime_r(&tmNow, when);  // ends with '\n'
        text += "\nStart time:\t";
        text += when;
        if (text.empty() || text.back() != '\n') text += "\n";
    }
    if ((level & jpg::kLevelAll) && format) {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        char stamp[40];
        // Milliseconds of the monotonic clock, unaffected by changes to the wall time: 12 s and
        // 345000000 ns give 12345.
        std::snprintf(stamp, sizeof stamp, "%11lu => ",
                      static_cast<unsigned long>(ts.tv_sec) * 1000ul +
                          static_cast<unsigned long>(ts.tv_nsec) / 1000000ul);
        text += stamp;
    }
    if (prefix) text += prefix;
    if (format) {
        va_list ap;
        va_start(ap, format);
        char buf[1024];
        int n = std::vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        // vsnprintf returns the untruncated length, so it is capped at what buf holds: a
        // 1500-character message adds 1023.
        if (n > 0) text.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
    }
    writeAll(fd, text.data(), text.size());
    close(fd);
}

void MDBG_RAWLv(uint32_t level, const void* data, uint32_t size, const char* fileName) {
    uint32_t word = jpg::logLevel();
    if (word == 0 || !(word & jpg::kLevelDumps)) return;
    // Bit 31 does not override the verbosity for dumps: word 0x40000002 writes a level 2 dump and
    // refuses level 3.
    if ((word & jpg::kLevelVerbosityMask) < (level & jpg::kLevelVerbosityMask)) return;
    if (!fileName || !data || size == 0) return;
    std::lock_guard<std::mutex> lock(g_logMutex);
    char path[600];
    if (!buildPath(fileName, path, sizeof path) || std::strlen(path) > 255) return;
    // Opened without O_APPEND, since a dump replaces the earlier content of its file.
    int fd = openPrivate(path, 0);
    if (fd < 0) return;
    if (ftruncate(fd, 0) != 0) {  // emptied only once it is known to be ours
        close(fd);
        return;
    }
    writeAll(fd, static_cast<const char*>(data), size);
    close(fd);
}

void MDBG_IMG(uint32_t, const void*, long, long, long, const char*) {}
