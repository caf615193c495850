// The log writer: formats lines with the process and thread prefix, the
// processor-time stamp and the thread's column, and writes them either
// directly (one append per line) or into the ring that its drain thread
// empties into the file.
#ifndef KS_LOG_DBG_PRINT_H
#define KS_LOG_DBG_PRINT_H

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "log/log_ring.h"
#include "os/ks_mutex.h"
#include "os/ks_thread.h"

#define KS_DBG_FLAG_TIMESTAMP 0x1u
#define KS_DBG_FLAG_PREFIX 0x2u
#define KS_DBG_FLAG_BUFFERED 0x4u

#define KS_DBG_PATH_SIZE 256
#define KS_DBG_RAW_PATH_SIZE 512
#define KS_DBG_LINE_SIZE 256
#define KS_DBG_COLUMNS 8

// Mode word of DebugSaveFileBin.
#define KS_DBG_SAVE_REPLACE 0x01u
#define KS_DBG_SAVE_APPEND 0x02u
#define KS_DBG_SAVE_RELATIVE 0x100u

class CDbgPrint {
public:
    // Level 0 sets nothing up. Throws std::bad_alloc when the buffer, a
    // lock or the drain thread cannot be made.
    CDbgPrint(const char* logFilePath, uint32_t flags, uint32_t level);
    // Stops the drain thread after it has written out the whole ring.
    ~CDbgPrint();
    CDbgPrint(const CDbgPrint&) = delete;
    CDbgPrint& operator=(const CDbgPrint&) = delete;

    // Formats and stores one line; its length in bytes, 0 when filtered out.
    uint32_t ThreadvPrintf(uint64_t threadId, uint32_t level, const char* format, va_list args);
    uint32_t Printf(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    uint32_t ThreadPrintf(uint64_t threadId, uint32_t level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    uint32_t Print(uint32_t level, const char* text);

    bool NewThreadColumn(uint64_t threadId);
    bool DeleteThreadColumn(uint64_t threadId);

    // Writes data to a file: mode bit 0x100 makes the path relative to the
    // save path; low byte 1 replaces the file (a length of 0 removes it),
    // any other low byte appends.
    static bool DebugSaveFileBin(const char* path, const void* data, uint32_t length, uint32_t mode);

    uint32_t Level() const { return m_level; }

private:
    struct DrainContext {
        std::atomic<int> stop{0};
        std::atomic<int> done{0};
        const char* logFilePath = nullptr;
        KsLogRing* ring = nullptr;
    };

    static void* DebugPrintThread(void* argument);
    static size_t DrainOnce(DrainContext* context);

    int ColumnOf(uint64_t threadId) const;
    uint32_t FormatLine(char* out, int column, const char* format, va_list args) const;

    uint32_t m_level;
    bool m_timestamp;
    bool m_prefix;
    bool m_buffered;
    char m_logFilePath[KS_DBG_PATH_SIZE];
    std::unique_ptr<char[]> m_line;     // direct mode
    std::unique_ptr<KsLogRing> m_ring;  // buffered mode
    uint32_t m_drainThreadId = 0;
    KsThreadHandle m_drainThread = 0;
    crit_Info m_printLock;
    std::atomic<uint64_t> m_columns[KS_DBG_COLUMNS];
    DrainContext m_drain;
};

#endif
