// The driver log: one file in the configured folder, a line per call with a
// time prefix, raw data dumps at level 2 and above, packet fields at level 3.
// A line is formatted only when logging is on.
#ifndef KSMFP_DEBUG_H
#define KSMFP_DEBUG_H

#include <cstdint>
#include <memory>

namespace ksmfp {

class Event;

class Debug {
public:
    // Opens the log under `name` + ".txt" with the log lock "Global\<name>Event".
    static void InitializeDbg(const char* name);
    static void TerminateDbg();

    static void LogToFile(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Appends to "/tmp/DrvLog/<name>_<job>_<number>.raw" (level 2 and
    // above), where <job> names the scan job, so that the dumps of one job
    // never grow the files of another.
    static void SaveRawDataFile(const void* data, std::uint64_t length, const char* name,
                                std::uint32_t number);
    // A new job's dumps go to files of their own from here on.
    static void StartDumpJob();
    // The low min(bits, 32) bits of value as '0' and '1', most significant
    // first; the text stays valid until the next call.
    static const char* ToBinaryString(std::uint32_t value, std::uint32_t bits);

    static std::uint32_t level() { return dwDebugLevel; }
    static bool on() { return dwDebugLevel != 0; }
    // Packet and status fields are logged above this level.
    static bool packetFieldsOn() { return dwDebugLevel > 2; }
    static const char* logFilePath();

private:
    static void writeLine(const char* text, std::size_t length);

    static std::uint32_t dwDebugLevel;
    static char m_pszDebugLogFileName[1024];
    static char m_pszDebugLogSavePath[1024];
    static std::unique_ptr<Event> m_pDebugLogEvent;
    static char m_szBinary[33];
    static char m_szDumpJob[48];
};

}  // namespace ksmfp

#define KSMFP_LOG(...)                                          \
    do {                                                        \
        if (::ksmfp::Debug::on()) ::ksmfp::Debug::LogToFile(__VA_ARGS__); \
    } while (0)

#endif
