// Module state of the driver log and its free functions.
#include "log/driver_log.h"

#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "log/dbg_print.h"
#include "log/debug_config.h"
#include "log_trust.h"
#include "os/ks_thread.h"

namespace {

constexpr size_t kDirectLineSize = 1024;  // lines appended without a writer
constexpr DWORD kDumpBytesPerLine = 16;

// Atomic because the log calls read it without gInitLock.
std::atomic<DWORD> gdwDebugLevel{0};
char szSavePath[KS_DBG_PATH_SIZE] = KS_DEFAULT_SAVE_PATH;
// An empty text means that there is no log file: no writer is made then, and AppendDirect drops
// its lines.
char szLogFile[KS_DBG_PATH_SIZE] = "";
std::atomic<CDbgPrint*> pDbg{nullptr};
BYTE blDebugInitialized = 0;
pthread_mutex_t gInitLock = PTHREAD_MUTEX_INITIALIZER;

// The save path always ends with "/"; a configured folder that does not fit
// leaves the log without a file rather than writing somewhere else.
bool SetSavePath(const std::string& folder)
{
    // An empty folder becomes "/", and "/var/x" becomes "/var/x/".
    const bool needsSlash = folder.empty() || folder.back() != '/';
    const size_t length = folder.size() + (needsSlash ? 1 : 0);
    // The terminating zero needs a byte too, so 255 characters with the slash is the longest path
    // taken. On failure szSavePath keeps its earlier content.
    if (length >= sizeof(szSavePath))
        return false;
    std::snprintf(szSavePath, sizeof(szSavePath), "%s%s", folder.c_str(), needsSlash ? "/" : "");
    return true;
}

void BuildLogFilePath(bool savePathUsable)
{
    szLogFile[0] = '\0';
    if (!savePathUsable)
        return;
    // With the nine characters of the file name, a save path of up to 246 characters fits; a
    // longer one leaves the log without a file.
    const int n = std::snprintf(szLogFile, sizeof(szLogFile), "%s%s", szSavePath, KS_LOG_FILE_NAME);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(szLogFile))
        szLogFile[0] = '\0';
}

// Another user's folder or configuration never steers the log: it then
// stays off, and standard error says so once.
bool LogMayBeWritten(kslog::Trust configTrust)
{
    // Only a refused configuration stops the log here; with a missing one, the level and folder
    // already set still decide.
    if (configTrust == kslog::Trust::Refused) {
        kslog::ReportLogRefused("ksapi", KS_DEBUG_CONF_PATH " or its folder may be changed by another user");
        return false;
    }
    // The folder is examined only when the level asks for output, so a log that is switched off
    // reports nothing.
    if (gdwDebugLevel.load() != 0 && !kslog::IsOwnFolder(szSavePath)) {
        const std::string reason = std::string("the log folder ") + szSavePath + " is missing or not your own";
        kslog::ReportLogRefused("ksapi", reason.c_str());
        return false;
    }
    return true;
}

CDbgPrint* MakeWriter(bool buffered, DWORD level)
{
    const uint32_t flags = KS_DBG_FLAG_TIMESTAMP | KS_DBG_FLAG_PREFIX | (buffered ? KS_DBG_FLAG_BUFFERED : 0);
    try {
        return new CDbgPrint(szLogFile, flags, level);
    } catch (const std::bad_alloc&) {
        // Without a writer, DbgPrintf still appends its lines directly, though without prefix,
        // time stamp or column.
        return nullptr;
    }
}

void AppendDirect(const char* format, va_list args)
{
    if (szLogFile[0] == '\0')
        return;
    char line[kDirectLineSize];
    int n = std::vsnprintf(line, sizeof(line) - 1, format, args);
    if (n < 0)
        return;
    // At most 1022 characters of text are kept; the line feed replaces the zero at index 1022,
    // which makes 1023 bytes to write.
    if (static_cast<size_t>(n) > sizeof(line) - 2)
        n = static_cast<int>(sizeof(line) - 2);
    line[n++] = '\n';
    CDbgPrint::DebugSaveFileBin(szLogFile, line, static_cast<uint32_t>(n), KS_DBG_SAVE_APPEND);
}

}  // namespace

// Runs its steps under gInitLock, so concurrent callers wait until the log is ready and then
// return at the flag. Level and save path must be settled before the file path is built, and the
// file path before the writer copies it.
void InitializeDbg(void*)
{
    pthread_mutex_lock(&gInitLock);
    if (blDebugInitialized) {
        pthread_mutex_unlock(&gInitLock);
        return;
    }
    // Back to the default first, since an earlier start may have left a configured folder here.
    std::snprintf(szSavePath, sizeof(szSavePath), "%s", KS_DEFAULT_SAVE_PATH);
    bool savePathUsable = true;
    KsDebugConfig config;
    kslog::Trust trust = kslog::Trust::Missing;
    if (KsLoadDebugConfig(KS_DEBUG_CONF_PATH, &config, &trust)) {
        // A level set earlier stays when the file no longer sets one.
        if (config.hasLevel)
            gdwDebugLevel.store(config.level);
        if (config.hasSavePath)
            savePathUsable = SetSavePath(config.savePath);
    }
    if (!LogMayBeWritten(trust))
        gdwDebugLevel.store(0);
    BuildLogFilePath(savePathUsable);
    // Buffering is the default; only a BufferedLog value of 0 turns it off.
    const bool buffered = !config.hasBuffered || config.buffered != 0;
    pDbg.store(szLogFile[0] != '\0' ? MakeWriter(buffered, gdwDebugLevel.load()) : nullptr);
    // Comes after the writer is stored, so the banner goes through it. The mutex is held and not
    // recursive, so this call must not lead back to InitializeDbg or TerminateDbg.
    DumpSystemEnvironmentToLog();
    blDebugInitialized = 1;
    pthread_mutex_unlock(&gInitLock);
}

void TerminateDbg()
{
    pthread_mutex_lock(&gInitLock);
    // The pointer is cleared before the delete begins, so calls arriving while the ring is being
    // drained take the direct path.
    delete pDbg.exchange(nullptr);
    blDebugInitialized = 0;
    pthread_mutex_unlock(&gInitLock);
}

void DbgPrintf(DWORD level, const char* format, ...)
{
    const DWORD configured = gdwDebugLevel.load(std::memory_order_relaxed);
    // With level 1 configured, a level 2 line stops here before any formatting; a level 0 line
    // passes whenever the log is on.
    if (configured == 0 || configured < level || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    // Acquire pairs with the store in InitializeDbg, so a thread that sees the pointer also sees
    // the constructed writer.
    CDbgPrint* writer = pDbg.load(std::memory_order_acquire);
    if (writer != nullptr)
        writer->ThreadvPrintf(GetCurrentKsThreadId(), level, format, args);
    else
        AppendDirect(format, args);
    va_end(args);
}

// Cuts the data into rows and logs each as a separate line, so lines of other threads may fall
// between them. For 20 bytes, the row at 0000 has 16 bytes and the row at 0010 has 4.
void DbgDump(DWORD level, const void* data, DWORD length)
{
    const DWORD configured = gdwDebugLevel.load(std::memory_order_relaxed);
    if (configured == 0 || configured < level || data == nullptr)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (DWORD offset = 0; offset < length; offset += kDumpBytesPerLine) {
        char line[8 + 3 * kDumpBytesPerLine + 16];
        int pos = std::snprintf(line, sizeof(line), "%04x : ", static_cast<unsigned>(offset));
        const DWORD count = length - offset < kDumpBytesPerLine ? length - offset : kDumpBytesPerLine;
        for (DWORD i = 0; i < count; ++i)
            pos += std::snprintf(line + pos, sizeof(line) - static_cast<size_t>(pos), "%02x ", bytes[offset + i]);
        DbgPrintf(level, "%s", line);
    }
}

// False without a writer, as well as when every column is taken.
bool DbgNewThread(uint64_t threadId)
{
    CDbgPrint* writer = pDbg.load();
    return writer != nullptr && writer->NewThreadColumn(threadId);
}

bool DbgDelThread(uint64_t threadId)
{
    CDbgPrint* writer = pDbg.load();
    return writer != nullptr && writer->DeleteThreadColumn(threadId);
}

// Checks no level and needs no writer; the caller decides whether the data should be written.
void AppendDebugRawFile(const char* fileName, const void* data, DWORD length)
{
    if (fileName == nullptr)
        return;
    CDbgPrint::DebugSaveFileBin(fileName, data, length, KS_DBG_SAVE_RELATIVE | KS_DBG_SAVE_APPEND);
}

void DeleteDebugRawFile(const char* fileName)
{
    if (fileName == nullptr)
        return;
    // Builds the same path as AppendDebugRawFile, save path then name. If it does not fit, nothing
    // is deleted, as the cut name could belong to another file.
    char path[KS_DBG_RAW_PATH_SIZE];
    const int n = std::snprintf(path, sizeof(path), "%s%s", szSavePath, fileName);
    if (n > 0 && static_cast<size_t>(n) < sizeof(path))
        unlink(path);
}

double MyGetTickCount()
{
    // POSIX fixes clock() at 1,000,000 ticks per second, so 2,500,000 ticks give 2500.0. This is
    // processor time summed over the threads, and it hardly moves while the process sleeps.
    return static_cast<double>(std::clock()) * 1000.0 / 1000000.0;
}

DWORD GetDebugLevel()
{
    return gdwDebugLevel.load();
}

const char* GetDebugSavePath()
{
    // Points into the module's own buffer: callers must not free it, and the next InitializeDbg
    // may change the text.
    return szSavePath;
}
