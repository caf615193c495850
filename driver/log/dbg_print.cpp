/*
 * Turns log calls into finished lines and puts them in the log file, either at once or by way of a
 * ring that a background thread empties. The calling thread filters by level, finds its column,
 * and then formats under the print lock, straight into the ring or into one shared line buffer.
 * The drain thread takes no part in that lock; it shares only the ring and the stop and done flags
 * with the writers. Construction must finish the ring and the drain context before the thread
 * starts, and destruction must join the thread before the ring goes away.
 */
#include "log/dbg_print.h"

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <new>

#include "log/driver_log.h"
#include "log/private_file.h"

namespace {

constexpr uint32_t kRoomWaitMs = 5000;          // a line is dropped rather than hang the caller
constexpr useconds_t kDrainBusyPauseUs = 10;    // between passes that found lines
constexpr useconds_t kDrainIdlePauseUs = 1000;  // while the ring stays empty
// Blanks per column: the last column, 7, starts its text 28 blanks in.
constexpr int kColumnIndent = 4;

// Room for the text: the line keeps 2 bytes for CR LF and 1 for the zero.
constexpr uint32_t kLineTail = 3;

}  // namespace

CDbgPrint::CDbgPrint(const char* logFilePath, uint32_t flags, uint32_t level)
    : m_level(level),
      m_timestamp((flags & KS_DBG_FLAG_TIMESTAMP) != 0),
      m_prefix((flags & KS_DBG_FLAG_PREFIX) != 0),
      m_buffered((flags & KS_DBG_FLAG_BUFFERED) != 0)
{
    std::snprintf(m_logFilePath, sizeof(m_logFilePath), "%s", logFilePath != nullptr ? logFilePath : "");
    for (auto& column : m_columns)
        column.store(0, std::memory_order_relaxed);
    // Done before the level 0 return, because the destructor calls the destroy function on this
    // lock at every level.
    InitialInvalidKsCriticalSection(&m_printLock);
    if (m_level == 0)
        return;

    // The constructing thread takes column 0, the one that unregistered threads also fall back to,
    // so its lines have no indent.
    m_columns[0].store(GetCurrentKsThreadId(), std::memory_order_relaxed);
    if (!CreateKsCriticalSection(&m_printLock))
        throw std::bad_alloc();
    try {
        if (m_buffered) {
            m_ring.reset(new KsLogRing(KsLogRing::kDefaultSize));
            // The context must be complete before the thread is created, since the thread reads
            // both pointers without any lock.
            m_drain.logFilePath = m_logFilePath;
            m_drain.ring = m_ring.get();
            if (!CreateKsThread(&m_drainThread, DebugPrintThread, &m_drain, &m_drainThreadId))
                throw std::bad_alloc();
        } else {
            m_line.reset(new char[KS_DBG_LINE_SIZE]);
        }
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the lock is released by
        // hand; the unique_ptr members free themselves.
        DestroyKsCriticalSection(&m_printLock);
        throw;
    }
}

CDbgPrint::~CDbgPrint()
{
    // The thread is joined here, while the ring and the context still exist; members are destroyed
    // only after this body ends.
    if (IsValidKsThread(&m_drainThread)) {
        m_drain.stop.store(1);
        WaitKsThread(&m_drainThread);
        DestroyKsThread(&m_drainThread);
    }
    DestroyKsCriticalSection(&m_printLock);
}

size_t CDbgPrint::DrainOnce(DrainContext* context)
{
    return context->ring->Drain([context](const char* data, size_t length) {
        DebugSaveFileBin(context->logFilePath, data, static_cast<uint32_t>(length), KS_DBG_SAVE_APPEND);
    });
}

void* CDbgPrint::DebugPrintThread(void* argument)
{
    auto* context = static_cast<DrainContext*>(argument);
    context->done.store(0);
    while (context->stop.load() == 0) {
        const bool wrote = DrainOnce(context) != 0;
        usleep(wrote ? kDrainBusyPauseUs : kDrainIdlePauseUs);
    }
    // Lines written before the stop must reach the file too.
    DrainOnce(context);
    context->done.store(1);
    return nullptr;
}

int CDbgPrint::ColumnOf(uint64_t threadId) const
{
    for (int i = 0; i < KS_DBG_COLUMNS; ++i) {
        if (m_columns[i].load(std::memory_order_relaxed) == threadId)
            return i;
    }
    return 0;
}

// Claims the first free slot by an atomic exchange, so two threads cannot get the same one. False
// means that all slots are taken. An id registered twice occupies two slots, and ColumnOf finds
// the lower one.
bool CDbgPrint::NewThreadColumn(uint64_t threadId)
{
    for (auto& column : m_columns) {
        uint64_t expected = 0;
        if (column.compare_exchange_strong(expected, threadId))
            return true;
    }
    return false;
}

bool CDbgPrint::DeleteThreadColumn(uint64_t threadId)
{
    for (auto& column : m_columns) {
        // Set anew in each round, because a failed exchange overwrites it with the value found in
        // the slot.
        uint64_t expected = threadId;
        // Id 0 marks a free slot; without this test, deleting 0 would "succeed" on any free one.
        if (threadId != 0 && column.compare_exchange_strong(expected, 0))
            return true;
    }
    return false;
}

uint32_t CDbgPrint::FormatLine(char* out, int column, const char* format, va_list args) const
{
    constexpr uint32_t size = KS_DBG_LINE_SIZE;
    uint32_t pos = 0;
    // snprintf returns the length it wanted, not what it wrote, so the position is clamped to 253.
    // CR, LF and the zero then take bytes 253 to 255, and the returned length is at most 255.
    auto advance = [&pos](int n) {
        if (n > 0)
            pos += static_cast<uint32_t>(n);
        if (pos > size - kLineTail)
            pos = size - kLineTail;
    };
    if (m_prefix)
        advance(std::snprintf(out + pos, size - pos, "%x-%x:", GetCurrentKsProcessId(),
                              static_cast<uint32_t>(GetCurrentKsThreadId())));
    if (m_timestamp)
        advance(std::snprintf(out + pos, size - pos, "%.3f : ", MyGetTickCount()));
    const uint32_t blanks = static_cast<uint32_t>(column * kColumnIndent);
    std::memset(out + pos, ' ', blanks);
    advance(static_cast<int>(blanks));
    // A text longer than the line is cut; the line still ends with CR LF.
    advance(std::vsnprintf(out + pos, size - kLineTail + 1 - pos, format, args));
    out[pos++] = '\r';
    out[pos++] = '\n';
    out[pos] = '\0';
    return pos;
}

uint32_t CDbgPrint::ThreadvPrintf(uint64_t threadId, uint32_t level, const char* format, va_list args)
{
    if (m_level == 0 || level > m_level || format == nullptr)
        return 0;
    const int column = ColumnOf(threadId);
    // Held from the request for room until the line is published. The line is formatted in place,
    // so a second writer let in between would receive the same ring position.
    EnterKsCriticalSection(&m_printLock);
    uint32_t length = 0;
    if (m_buffered) {
        char* out = m_ring->WaitFreeSpace(kRoomWaitMs);
        // Null means that the ring stayed full for the whole wait; the line is dropped and 0
        // returned.
        if (out != nullptr) {
            length = FormatLine(out, column, format, args);
            // The length leaves out the terminating zero, so the next line overwrites it and it
            // never reaches the file.
            m_ring->CheckUpdate(length);
        }
    } else {
        length = FormatLine(m_line.get(), column, format, args);
        DebugSaveFileBin(m_logFilePath, m_line.get(), length, KS_DBG_SAVE_APPEND);
    }
    LeaveKsCriticalSection(&m_printLock);
    return length;
}

uint32_t CDbgPrint::Printf(uint32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t length = ThreadvPrintf(GetCurrentKsThreadId(), level, format, args);
    va_end(args);
    return length;
}

uint32_t CDbgPrint::ThreadPrintf(uint64_t threadId, uint32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t length = ThreadvPrintf(threadId, level, format, args);
    va_end(args);
    return length;
}

uint32_t CDbgPrint::Print(uint32_t level, const char* text)
{
    // Passed as an argument, so percent signs in the text are not taken as conversions.
    return Printf(level, "%s", text);
}

bool CDbgPrint::DebugSaveFileBin(const char* path, const void* data, uint32_t length, uint32_t mode)
{
    if (path == nullptr)
        return false;
    char full[KS_DBG_RAW_PATH_SIZE];
    if ((mode & KS_DBG_SAVE_RELATIVE) != 0) {
        const int n = std::snprintf(full, sizeof(full), "%s%s", GetDebugSavePath(), path);
        // A path that was cut short would name a different file, so nothing is written.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(full))
            return false;
        path = full;
    }
    // Only the low byte chooses the action: 0x101 is a replace below the save path, 0x102 an
    // append there.
    if ((mode & 0xFFu) == KS_DBG_SAVE_REPLACE) {
        if (length == 0)
            return unlink(path) == 0;
        return KsWritePrivateFile(path, data, length, KsPrivateFileMode::Replace);
    }
    return KsWritePrivateFile(path, data, length, KsPrivateFileMode::Append);
}
