/*
 * Appends time-stamped lines to a per-user log file and writes raw data dumps to a shared folder,
 * both switched by one static level. InitializeDbg has to run first: it makes the lock, reads the
 * settings and settles the level, and level 0 turns lines and dumps off. LogToFile formats a line
 * on the stack and hands it to writeLine, which holds the lock around open, append and close.
 * Dumps take their own path, without that lock. The level and names are plain statics, so set them
 * up before other threads log.
 */
#include "os/debug.h"

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "interface/exported_data.h"
#include "os/debug_config.h"
#include "os/event.h"
#include "os/private_file.h"
#include "log_trust.h"

namespace ksmfp {

std::uint32_t Debug::dwDebugLevel = 0;
char Debug::m_pszDebugLogFileName[1024] = {0};
char Debug::m_pszDebugLogSavePath[1024] = {0};
std::unique_ptr<Event> Debug::m_pDebugLogEvent;
char Debug::m_szBinary[33] = {0};
char Debug::m_szDumpJob[48] = {0};

namespace {

// A log line never blocks its caller for long: after this the line is dropped.
constexpr unsigned kLogLockWaitSeconds = 5;
constexpr const char* kRawDumpFolder = "/tmp/DrvLog/";

// Returns the length without the closing null, so LogToFile puts its text straight over that null.
std::size_t timePrefix(char* out, std::size_t size) {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm local {};
    localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%m-%d %H:%M:%S", &local);
    int n = std::snprintf(out, size, "%s.%d\t", stamp, static_cast<int>(tv.tv_usec / 1000));
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

// Another user's folder or configuration never steers the log: it then
// stays off, and standard error says so once.
bool logMayBeWritten(kslog::Trust configTrust, std::uint32_t level, const std::string& folder) {
    // Tested before the level: a refused configuration leaves the default level 0, and the user
    // should still learn why the log is off. A missing file passes this test.
    if (configTrust == kslog::Trust::Refused) {
        kslog::ReportLogRefused("ksmfp", "/tmp/DrvLog/Debug.conf or its folder may be changed by another user");
        return false;
    }
    // Level 0 skips the folder test, so a user who never asked for a log gets no message about its
    // folder.
    if (level != 0 && !kslog::IsOwnFolder(folder.c_str())) {
        const std::string reason = "the log folder " + folder + " is missing or not your own";
        kslog::ReportLogRefused("ksmfp", reason.c_str());
        return false;
    }
    return true;
}

// The raw dumps always go to the shared folder: only when it is the user's.
bool rawDumpFolderUsable() {
    return kslog::CheckLogFolder(kRawDumpFolder) == kslog::Trust::Trusted && kslog::IsOwnFolder(kRawDumpFolder);
}

}  // namespace

void Debug::InitializeDbg(const char* name) {
    std::string lockName = std::string("Global\\") + name + "Event";
    // Made before the first LogToFile below, because writeLine takes this lock for each line.
    m_pDebugLogEvent = std::make_unique<Event>(lockName.c_str(), kLogLockWaitSeconds);

    kslog::Trust trust = kslog::Trust::Missing;
    DebugSettings settings = readDebugConfig(kDebugConfigPath, &trust);
    std::snprintf(m_pszDebugLogFileName, sizeof m_pszDebugLogFileName, "%s.txt", name);
    int n = std::snprintf(szSavePath, sizeof szSavePath, "%s%s", settings.folder.c_str(),
                          m_pszDebugLogFileName);
    // A path that does not fit would name some other file: log nothing then.
    dwDebugLevel = (n > 0 && static_cast<std::size_t>(n) < sizeof szSavePath) ? settings.level : 0;
    // Has to precede the first LogToFile: with the level at 0 the lines below write nothing and
    // create no file.
    if (!logMayBeWritten(trust, dwDebugLevel, settings.folder)) dwDebugLevel = 0;
    LogToFile("*************************************************************************\n");
    LogToFile("************  Start debug  **************\n");
    // Lines of several processes may then mix within the file.
    if (!m_pDebugLogEvent->isOpen()) LogToFile("  no log lock at %s: going on without it", m_pDebugLogEvent->path().c_str());
}

void Debug::TerminateDbg() {
    // The level stays as it is, so later lines are still written; writeLine then finds a null lock
    // and goes on without one.
    m_pDebugLogEvent.reset();
}

const char* Debug::logFilePath() { return szSavePath; }

void Debug::writeLine(const char* text, std::size_t length) {
    Event* lock = m_pDebugLogEvent.get();
    // On a time-out the lock is not held, so this returns without ReleaseControl; releasing here
    // would admit a second holder.
    if (lock && !lock->SeizeControl()) return;
    // Opened anew for each line, so no descriptor stays open between calls and a log file deleted
    // meanwhile is created again.
    int fd = openPrivateAppend(szSavePath);
    if (fd >= 0) {
        // Text and line end go out in one write on an append descriptor, so they land together at
        // the end of the file. A failed or short write is not retried.
        ssize_t ignored = write(fd, text, length);
        (void)ignored;
        close(fd);
    }
    // Also reached when the open failed; otherwise the next caller would wait out its time and
    // lose its line.
    if (lock) lock->ReleaseControl();
}

void Debug::LogToFile(const char* format, ...) {
    if (dwDebugLevel == 0) return;
    char line[4096];
    std::size_t used = timePrefix(line, sizeof line);
    va_list args;
    va_start(args, format);
    // The 2 bytes held back are for the line end added below.
    int n = std::vsnprintf(line + used, sizeof line - used - 2, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the full text would have had, so it is cut to what was stored.
    // With a 19-byte prefix the limit given is 4096 - 19 - 2 = 4075, which stores at most 4074
    // characters plus the null; the cap is 4096 - 19 - 3 = 4074, and the line end then brings the
    // total to 4095.
    used += std::min(static_cast<std::size_t>(n), sizeof line - used - 3);
    line[used++] = '\r';
    line[used++] = '\n';
    writeLine(line, used);
}

// The job's name in its dump files: when it started, the process and a
// count of the process's jobs (two jobs may start within a second).
void Debug::StartDumpJob() {
    static std::uint32_t jobs = 0;
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // At most 15 + 1 + 10 + 1 + 10 = 37 characters with a four-digit year, which fits the 48-byte
    // buffer.
    std::snprintf(m_szDumpJob, sizeof m_szDumpJob, "%s-%d-%u", stamp, static_cast<int>(getpid()), ++jobs);
}

void Debug::SaveRawDataFile(const void* data, std::uint64_t length, const char* name,
                            std::uint32_t number) {
    if (dwDebugLevel < 2 || !data || !rawDumpFolderUsable()) return;
    // A dump made before any StartDumpJob names the job itself; later dumps keep that name until
    // StartDumpJob is called.
    if (m_szDumpJob[0] == '\0') StartDumpJob();
    char path[2048];
    int n = std::snprintf(path, sizeof path, "%s%s%s_%s_%02d.raw", kRawDumpFolder,
                          m_pszDebugLogSavePath, name, m_szDumpJob, static_cast<int>(number));
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return;
    int fd = openPrivateAppend(path);
    if (fd < 0) return;
    const char* p = static_cast<const char*>(data);
    // write may take less than asked, so the rest is offered again, at most 1 GiB at a time. An
    // error or a zero result ends the dump and leaves what was written so far.
    while (length > 0) {
        ssize_t w = write(fd, p, length > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(length));
        if (w <= 0) break;
        p += w;
        length -= static_cast<std::uint64_t>(w);
    }
    close(fd);
}

const char* Debug::ToBinaryString(std::uint32_t value, std::uint32_t bits) {
    // Keeps the text within the 33-byte buffer and the shift below the width of the value.
    if (bits > 32) bits = 32;
    // Value 5 with 4 bits shifts by 3, 2, 1 and 0 and gives "0101". The buffer is shared, so two
    // calls within one log statement would both show the same text.
    for (std::uint32_t i = 0; i < bits; ++i)
        m_szBinary[i] = (value >> (bits - 1 - i)) & 1u ? '1' : '0';
    m_szBinary[bits] = '\0';
    return m_szBinary;
}

}  // namespace ksmfp
