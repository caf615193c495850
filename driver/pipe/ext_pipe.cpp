/*
 * Passes bytes from one writer thread to one reader thread through a ring of memory blocks, or
 * through a temporary file when the minimum size is above the disk threshold. Write and Read claim
 * their space under m_Lock, copy with the lock released, then lock again to publish the new
 * position and counts. A side that must wait records its need in m_llReadWait or m_llWriteWait,
 * and the other side signals once that need is met. A page count can hold the writer back as well.
 * Abort ends the waits, and callers must then expect incomplete transfers.
 */
#include "pipe/ext_pipe.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "log/driver_log.h"
#include "pipe/pipe_memory_threshold.h"
#include "pipe/ring_copy.h"
#include "registry/scanner_item.h"

namespace {

// A watched read asks its watch this often while no byte comes.
constexpr int kWatchSliceMs = 100;

// Keeps only the low 32 bits of the address: enough to tell pipes apart in the log, not to find
// one.
unsigned int Id(const void* pipe)
{
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(pipe));
}

// Goes to the next multiple above x, so an exact multiple gains a block: 0 becomes one block, one
// block less a byte also becomes one, and exactly one block becomes two.
long long RoundToBlocks(long long x)
{
    return ((x + CExtPipe::kBlockSize) / CExtPipe::kBlockSize) * CExtPipe::kBlockSize;
}

// Without a device record the divider is 2 and the hard limit 0x8000000 bytes, which is 128 MiB.
KsPipeLimits LimitsOf(void* deviceRecord)
{
    KsPipeLimits limits{2, 0x8000000};
    if (deviceRecord != nullptr) {
        const auto* item = static_cast<const CScannerManagerScannerItem*>(deviceRecord);
        limits.dwMemoryUsageDivider = item->Resources.dwPipeMemoryUsageDivider;
        limits.qwDiskModeHardLimit = item->Resources.qwPipeDiskModeHardLimit;
    }
    return limits;
}

}  // namespace

CExtPipe::CExtPipe(void* deviceRecord, long long minimum, long long maximum)
{
    Construct(LimitsOf(deviceRecord), minimum, maximum);
}

CExtPipe::CExtPipe(const KsPipeLimits& limits, long long minimum, long long maximum)
{
    Construct(limits, minimum, maximum);
}

void CExtPipe::Construct(const KsPipeLimits& limits, long long minimum, long long maximum)
{
    m_dwDivider = limits.dwMemoryUsageDivider;
    m_qwHardLimit = limits.qwDiskModeHardLimit;
    m_qwDiskThreshold = ::DiskModeThreshold(m_dwDivider, m_qwHardLimit);
    // All four are marked invalid before the first is created, because Release destroys all four
    // even when a creation in the middle failed.
    InitialInvalidKsMutex(&m_Lock);
    InitialInvalidKsCondition(&m_ReadCondition);
    InitialInvalidKsCondition(&m_WriteCondition);
    InitialInvalidKsCriticalSection(&m_FileLock);
    if (!CreateKsMutex(&m_Lock) || !CreateKsCondition(&m_ReadCondition) || !CreateKsCondition(&m_WriteCondition) ||
        !CreateKsCriticalSection(&m_FileLock)) {
        Release();
        throw std::bad_alloc();
    }
    try {
        Reset(minimum, maximum);
    } catch (...) {
        // An exception leaving a constructor means the destructor does not run, so the cleanup has
        // to happen here.
        Release();
        throw;
    }
}

CExtPipe::~CExtPipe()
{
    Release();
}

void CExtPipe::Release()
{
    DeleteBuffer();
    DestroyKsMutex(&m_Lock);
    DestroyKsCondition(&m_ReadCondition);
    DestroyKsCondition(&m_WriteCondition);
    DestroyKsCriticalSection(&m_FileLock);
}

// The sizes are rounded before they are compared, and a maximum below the minimum is raised to it.
bool CExtPipe::Reset(long long minimum, long long maximum)
{
    m_llMinimum = RoundToBlocks(minimum);
    m_llMaximum = RoundToBlocks(maximum);
    if (m_llMaximum < m_llMinimum)
        m_llMaximum = m_llMinimum;
    DbgPrintf(2, "Pipe=%x Allocate size = %lld ~ %lld", Id(this), m_llMinimum, m_llMaximum);
    return Reset();
}

// Frees the old storage without taking m_Lock, so no read, write or wait may be under way. Throws
// std::bad_alloc when the memory ring cannot be built.
bool CExtPipe::Reset()
{
    m_dwCurrentPageCount = 0;
    m_dwWaitPage = 0;
    DeleteBuffer();
    m_Read = Position{nullptr, 0};
    m_Write = Position{nullptr, 0};
    m_llReserved = 0;
    m_llReadWait = 0;
    m_llWriteWait = 0;
    // The minimum alone decides on disk mode; a large maximum is instead capped in BuildMemory. If
    // no temporary file can be had, control falls through to the memory ring.
    if (static_cast<unsigned long long>(m_llMinimum) > m_qwDiskThreshold && BuildDisk())
        return true;
    if (!BuildMemory()) {
        DeleteBuffer();
        throw std::bad_alloc();
    }
    DbgPrintf(2, "Pipe=%x Reset Total=%lld Free=%lld Data=%lld", Id(this), m_llTotal, m_llFree, m_llData);
    return true;
}

bool CExtPipe::BuildDisk()
{
    const long long size = std::max(m_llMinimum, m_llMaximum);
    m_pFile = std::tmpfile();
    if (m_pFile == nullptr) {
        // Without a temporary file the pipe stays in memory, as small as
        // its minimum allows.
        DbgPrintf(1, "Pipe=%x temporary file not available, staying in memory", Id(this));
        return false;
    }
    DbgPrintf(2, "  !!! disk mode");
    m_llMinimum = size;
    m_llMaximum = size;
    // The whole file counts as one block with a null node, so Advance wraps from its end to offset
    // 0 and the copy loops serve both modes.
    m_llBlockSize = size;
    m_pHead = nullptr;
    m_llTotal = size;
    m_llFree = size;
    m_llData = 0;
    m_byDiskMode = 1;
    return true;
}

bool CExtPipe::BuildMemory()
{
    DbgPrintf(2, "  !!! memory mode");
    m_llBlockSize = kBlockSize;
    if (static_cast<unsigned long long>(m_llMaximum) > m_qwDiskThreshold)
        m_llMaximum = static_cast<long long>(m_qwDiskThreshold);
    // The threshold caps growth, but the minimum wins. The threshold need not be a multiple of the
    // block size, and growth adds whole blocks, so the total can pass the maximum by less than one
    // block.
    m_llMaximum = std::max(m_llMaximum, m_llMinimum);
    Node* first = new (std::nothrow) Node{{nullptr}, new (std::nothrow) unsigned char[kBlockSize]};
    if (first == nullptr || first->block == nullptr) {
        delete first;
        return false;
    }
    // Linked to itself, a single block is already a closed ring, which the insertion below relies
    // on.
    first->next.store(first);
    m_pHead = first;
    m_llTotal = kBlockSize;
    m_Write = Position{first, 0};
    m_Read = Position{first, 0};
    // The ring gets at least two blocks, even when the minimum is one. Moving m_Write along puts
    // each new block behind the previous one.
    while (m_llTotal < 2 * kBlockSize || m_llTotal < m_llMinimum) {
        if (!InsertBlockAfterWrite())
            return false;
        m_Write.node = m_Write.node->next.load();
    }
    m_Write = Position{m_pHead, 0};
    m_Read = Position{m_pHead, 0};
    // Set outright, because the insertions counted only their own blocks and not the first.
    m_llFree = m_llTotal;
    m_llData = 0;
    return true;
}

bool CExtPipe::InsertBlockAfterWrite()
{
    unsigned char* block = new (std::nothrow) unsigned char[kBlockSize];
    Node* node = block == nullptr ? nullptr : new (std::nothrow) Node{{nullptr}, block};
    if (node == nullptr) {
        delete[] block;
        return false;
    }
    // The new node gets its successor before it is linked in. A reader copying without the lock
    // may follow next at this moment and must find a closed ring either way.
    node->next.store(m_Write.node->next.load());
    m_Write.node->next.store(node);
    m_llTotal += kBlockSize;
    m_llFree += kBlockSize;
    return true;
}

void CExtPipe::DeleteBuffer()
{
    if (m_pHead != nullptr) {
        // Starts behind the head and frees the head last, since the loop needs its address to know
        // when the circle is complete.
        Node* node = m_pHead->next.load();
        while (node != m_pHead) {
            Node* next = node->next.load();
            delete[] node->block;
            delete node;
            node = next;
        }
        delete[] m_pHead->block;
        delete m_pHead;
        m_pHead = nullptr;
    }
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_byDiskMode = 0;
    m_llTotal = m_llFree = m_llData = 0;
}

// The writer would run into unread bytes of its own block if a block were
// inserted after it: the read position lies ahead in the same block.
bool CExtPipe::WriterCanWait() const
{
    // Equal offsets are ambiguous: with data present the ring is full and the writer must wait,
    // with none it is empty and the writer may go on.
    return m_Write.node == m_Read.node &&
           (m_Read.offset > m_Write.offset || (m_Read.offset == m_Write.offset && m_llData > 0));
}

// Adds blocks until n bytes fit, the maximum is reached or memory runs out. It reports nothing: if
// the ring stays too small, Write waits for the reader instead.
void CExtPipe::GrowForWrite(long long n)
{
    if (m_byDiskMode)
        return;
    while (m_llTotal < m_llMaximum) {
        if (WriterCanWait()) {
            if (m_Read.offset - m_Write.offset < n)
                DbgPrintf(2, "graw size skipped (Need wait), write & read in same block and may overran existed data");
            return;
        }
        // With the reader in the next block, growth comes before the writer enters that block,
        // because there WriterCanWait would forbid it. With 100 bytes left in the write block, 99
        // bytes need no growth, but 100 do: they would move the writer on to the reader's block.
        if (m_Read.node == m_Write.node->next.load()) {
            if (n < m_llBlockSize - m_Write.offset)
                return;
        } else if (n <= m_llFree) {
            return;
        }
        if (!InsertBlockAfterWrite())
            return;
        DbgPrintf(2, "Pipe=%x Write graw size Total=%lld Free=%lld Data=%lld", Id(this), m_llTotal, m_llFree,
                  m_llData);
    }
}

// An empty ring starts over at its first block. Without this the writer
// would go on round the whole ring however little it holds at a time, and
// every block of the minimum would come into memory in a long batch while a
// short one touches only the first few; the blocks it uses stay the same
// whatever the batch's length. Only when nobody holds a position: no copy
// under way outside the lock and no reserved span.
void CExtPipe::RewindIfEmpty()
{
    if (m_byDiskMode || m_pHead == nullptr || m_llData != 0 || m_llReserved != 0 || m_bWriterCopying ||
        m_bReaderCopying)
        return;
    m_Read = Position{m_pHead, 0};
    m_Write = Position{m_pHead, 0};
}

// CopyIn and CopyOut cut their pieces at the block's end, so the offset can reach the block size
// but not pass it. Reaching it moves the position to the start of the next block at once.
void CExtPipe::Advance(Position& at, long long n) const
{
    at.offset += n;
    if (at.offset < m_llBlockSize)
        return;
    at.offset = 0;
    if (at.node != nullptr)
        at.node = at.node->next.load();
}

// Runs without m_Lock on the caller's copy of the position. The space was checked beforehand;
// nothing here tests whether unread bytes are in the way.
void CExtPipe::CopyIn(Position& at, const unsigned char* source, long long n, long long total)
{
    while (n > 0) {
        const long long piece = std::min(n, m_llBlockSize - at.offset);
        if (m_byDiskMode) {
            // Reader and writer share one stream with one file position, so the seek and the
            // transfer must not be separated by the other side.
            EnterKsCriticalSection(&m_FileLock);
            if (fseeko(m_pFile, at.offset, SEEK_SET) != 0 ||
                std::fwrite(source, 1, size_t(piece), m_pFile) != size_t(piece))
                DbgPrintf(1, "Pipe=%x temporary file write failed", Id(this));
            LeaveKsCriticalSection(&m_FileLock);
        } else {
            CopyIntoRing(at.node->block + at.offset, source, size_t(piece), total);
        }
        source += piece;
        n -= piece;
        Advance(at, piece);
    }
}

// A null destination discards the bytes: the position moves on as usual, but nothing is copied.
void CExtPipe::CopyOut(Position& at, unsigned char* destination, long long n)
{
    while (n > 0) {
        const long long piece = std::min(n, m_llBlockSize - at.offset);
        if (destination != nullptr) {
            if (m_byDiskMode) {
                EnterKsCriticalSection(&m_FileLock);
                // The stream was last used for writing, perhaps, and its buffered bytes must reach
                // the file before it is read.
                std::fflush(m_pFile);
                if (fseeko(m_pFile, at.offset, SEEK_SET) != 0 ||
                    std::fread(destination, 1, size_t(piece), m_pFile) != size_t(piece))
                    DbgPrintf(1, "Pipe=%x temporary file read failed", Id(this));
                LeaveKsCriticalSection(&m_FileLock);
            } else {
                const unsigned char* from = at.node->block + at.offset;
                std::copy(from, from + piece, destination);
            }
            destination += piece;
        }
        n -= piece;
        Advance(at, piece);
    }
}

// The need is cleared with the signal, so later writes do not signal again. A reader that finds
// too little after waking records a new need.
void CExtPipe::WakeReaderIfSatisfied()
{
    if (m_llReadWait != 0 && m_llData >= m_llReadWait) {
        m_llReadWait = 0;
        SignalKsCondition(&m_ReadCondition);
    }
}

void CExtPipe::WakeWriterIfSatisfied()
{
    if (m_llWriteWait == 0 && m_dwWaitPage == 0)
        return;
    // A page target of 0 looks like no target here, so the signal then depends on free space
    // alone. WaitFreeAndPageCount tests the count itself after waking and, if pages remain,
    // registers again for the next wake-up.
    if (m_llWriteWait != 0 && m_llFree >= m_llWriteWait &&
        (m_dwWaitPage == 0 || m_dwWaitPage >= m_dwCurrentPageCount)) {
        m_llWriteWait = 0;
        m_dwWaitPage = 0;
        SignalKsCondition(&m_WriteCondition);
    }
}

// Writes larger than the whole ring go in pieces of what is free, so that
// no write can wait for more space than the pipe will ever have; the
// growth decision is made again after every wake-up.
bool CExtPipe::Write(unsigned int n, const unsigned char* source)
{
    LockKsMutex(&m_Lock);
    long long remaining = n;
    while (remaining > 0 && !m_aborted.load()) {
        GrowForWrite(remaining);
        // For a ring of 100 bytes that cannot grow and 250 bytes to write, the waits ask for 100,
        // 100 and 50 free bytes in turn.
        while (m_llFree < std::min(remaining, m_llTotal) && !m_aborted.load()) {
            DbgPrintf(2, "Pipe=%x Need to wait free for size=%lld", Id(this), remaining);
            m_llWriteWait = std::min(remaining, m_llTotal);
            WaitKsCondition(&m_WriteCondition, &m_Lock);
            GrowForWrite(remaining);
        }
        if (m_aborted.load())
            break;
        const long long piece = std::min(remaining, m_llFree);
        // The copy works on a local position, and m_Write and the counts change only afterwards,
        // so the reader cannot be offered bytes that are still being copied. A second writer at
        // this time would start at the same place, hence one writer at a time.
        Position at = m_Write;
        const long long total = m_llTotal;
        m_bWriterCopying = true;
        UnlockKsMutex(&m_Lock);
        CopyIn(at, source, piece, total);
        LockKsMutex(&m_Lock);
        m_bWriterCopying = false;
        m_Write = at;
        m_llData += piece;
        m_llFree -= piece;
        m_qwTraffic += static_cast<unsigned long long>(piece);
        remaining -= piece;
        source += piece;
        WakeReaderIfSatisfied();
    }
    // False means the pipe was aborted; pieces copied before that are already in the ring and
    // counted as data.
    const bool ok = remaining == 0;
    UnlockKsMutex(&m_Lock);
    return ok;
}

bool CExtPipe::Read(unsigned int n, unsigned char* destination)
{
    LockKsMutex(&m_Lock);
    // In no-wait mode a request that cannot be met in full fails at once and consumes nothing.
    if (m_byNoWait && m_llData < static_cast<long long>(n)) {
        UnlockKsMutex(&m_Lock);
        DbgPrintf(2, "Not enough data for read package header!!");
        return false;
    }
    long long remaining = n;
    bool stalled = false;
    while (remaining > 0 && !m_aborted.load() && !stalled) {
        // A request larger than the ring is met in rounds, since waiting for more than the ring
        // holds would never end.
        while (m_llData < std::min(remaining, m_llTotal) && !m_aborted.load()) {
            m_llReadWait = std::min(remaining, m_llTotal);
            if (m_pReadWatch == nullptr) {
                WaitKsCondition(&m_ReadCondition, &m_Lock);
            } else if (WatchedWaitEnds()) {
                stalled = true;
                break;
            }
        }
        if (m_aborted.load() || stalled)
            break;
        const long long piece = std::min(remaining, m_llData);
        Position at = m_Read;
        m_bReaderCopying = true;
        UnlockKsMutex(&m_Lock);
        CopyOut(at, destination, piece);
        LockKsMutex(&m_Lock);
        m_bReaderCopying = false;
        m_Read = at;
        // Space is given back only after the copy, otherwise the writer could overwrite bytes
        // still being read.
        m_llFree += piece;
        m_llData -= piece;
        m_qwTraffic += static_cast<unsigned long long>(piece);
        remaining -= piece;
        if (destination != nullptr)
            destination += piece;
        RewindIfEmpty();
        WakeWriterIfSatisfied();
    }
    // False after an abort or a stalled watch; bytes taken in earlier rounds are gone from the
    // pipe all the same.
    const bool ok = remaining == 0;
    UnlockKsMutex(&m_Lock);
    return ok;
}

// One slice of a watched read's wait (the lock held on entry and on
// return); true when the watch says the bytes can no longer come.
bool CExtPipe::WatchedWaitEnds()
{
    // A wake-up before the time limit returns false, and Read then checks the amount of data
    // again.
    if (TimedWaitKsCondition(&m_ReadCondition, &m_Lock, kWatchSliceMs) != ETIMEDOUT)
        return false;
    // A slice that timed out leaves no need behind for the writer to meet.
    m_llReadWait = 0;
    CPipeReadWatch* watch = m_pReadWatch.get();
    // The watch is called without the lock, so the writer can go on meanwhile and the watch can
    // query the pipe, whose observers take the same lock. The watch must not be replaced during
    // this call, as only the raw pointer is held.
    UnlockKsMutex(&m_Lock);
    const bool stalled = watch->Stalled(this);
    LockKsMutex(&m_Lock);
    return stalled;
}

// Takes ownership and destroys the previous watch; a null watch brings back the wait without a
// time limit.
void CExtPipe::SetReadWatch(std::unique_ptr<CPipeReadWatch> watch)
{
    LockKsMutex(&m_Lock);
    m_pReadWatch = std::move(watch);
    UnlockKsMutex(&m_Lock);
}

bool CExtPipe::IsHighUsage()
{
    LockKsMutex(&m_Lock);
    // Counts free bytes plus the growth still allowed. With a minimum of 2 blocks, a maximum of 8
    // and 1 block free, a total of 4 gives 5 and is not high, while a total of 8 gives 1 and is.
    bool high = m_llFree + (m_llMaximum - m_llTotal) < m_llMinimum;
    if (!high)
        high = m_dwMaximumPageCount != 0 && m_dwCurrentPageCount >= m_dwMaximumPageCount;
    UnlockKsMutex(&m_Lock);
    return high;
}

void CExtPipe::WaitToLowUsage()
{
    LockKsMutex(&m_Lock);
    // For a minimum of 2 blocks and a maximum of 8, a full-grown ring waits for 6 free blocks. A
    // ring of 4 waits for 4, that is, until it is empty.
    const long long low = std::min(m_llTotal, std::max(m_llMaximum - m_llMinimum, m_llMinimum));
    const unsigned int limit = m_dwMaximumPageCount;
    const unsigned int count = m_dwCurrentPageCount;
    DbgPrintf(2, "Pipe=%x Low size = %lld ", Id(this), low);
    // Released here because the wait functions below take the lock themselves.
    UnlockKsMutex(&m_Lock);
    if (low == 0)
        return;
    // At the page limit the writer waits until the reader has taken pages
    // down to one, or to none under a limit of one: the next page must not
    // take the pipe over its limit.
    if (limit != 0 && count >= limit)
        WaitFreeAndPageCount(low, std::min(limit - 1, 1u));
    else
        WaitFree(low);
}

// The size is not capped, so it should not exceed the ring's total; WaitToLowUsage caps it before
// calling.
void CExtPipe::WaitFree(long long size)
{
    LockKsMutex(&m_Lock);
    while (size != 0 && m_llFree < size && !m_aborted.load()) {
        m_llWriteWait = size;
        WaitKsCondition(&m_WriteCondition, &m_Lock);
    }
    UnlockKsMutex(&m_Lock);
}

void CExtPipe::WaitFreeAndPageCount(long long size, unsigned int page)
{
    LockKsMutex(&m_Lock);
    // Either condition unmet is a reason to wait: room alone would let the
    // pages pile up past the limit.
    while (size != 0 && (m_llFree < size || m_dwCurrentPageCount > page) && !m_aborted.load()) {
        m_llWriteWait = size;
        m_dwWaitPage = page;
        WaitKsCondition(&m_WriteCondition, &m_Lock);
    }
    UnlockKsMutex(&m_Lock);
}

// Returns on an abort as well, so a return does not prove that the data is there.
void CExtPipe::WaitData(long long size)
{
    LockKsMutex(&m_Lock);
    while (size != 0 && m_llData < std::min(size, m_llTotal) && !m_aborted.load()) {
        m_llReadWait = std::min(size, m_llTotal);
        WaitKsCondition(&m_ReadCondition, &m_Lock);
    }
    UnlockKsMutex(&m_Lock);
}

bool CExtPipe::WaitDataFor(long long size, int milliseconds)
{
    LockKsMutex(&m_Lock);
    const long long need = std::min(size, m_llTotal);
    if (m_llData < need && !m_aborted.load()) {
        m_llReadWait = need;
        // Waits once and does not loop, so a wake-up can end the wait before the time is over; the
        // amount is tested afresh below.
        TimedWaitKsCondition(&m_ReadCondition, &m_Lock, milliseconds);
        // A wait that timed out leaves no need behind for the writer to meet.
        m_llReadWait = 0;
    }
    const bool there = m_llData >= need && !m_aborted.load();
    UnlockKsMutex(&m_Lock);
    return there;
}

// Full is relative to n: the answer is true when n bytes would not fit right now, without regard
// to possible growth.
bool CExtPipe::IsBufferFull(unsigned int n)
{
    LockKsMutex(&m_Lock);
    const bool full = m_llFree < static_cast<long long>(n);
    UnlockKsMutex(&m_Lock);
    return full;
}

// A block inserted after the write block while the reader's unread bytes
// lie ahead in that block would land among those bytes; the pipe then does
// not grow. A disk-mode pipe cannot grow either.
bool CExtPipe::EnlargeBuffer(unsigned int)
{
    LockKsMutex(&m_Lock);
    // Adds one block whatever size is passed. The insertion comes last in the condition, so a
    // refused case changes nothing.
    const bool ok = !m_byDiskMode && !WriterCanWait() && InsertBlockAfterWrite();
    if (ok)
        WakeWriterIfSatisfied();
    UnlockKsMutex(&m_Lock);
    return ok;
}

// A limit of 0 switches the page check off.
void CExtPipe::SetMaximumPageCount(unsigned int limit)
{
    LockKsMutex(&m_Lock);
    m_dwMaximumPageCount = limit;
    UnlockKsMutex(&m_Lock);
}

// Does not test the limit or wait; the writer does that through IsHighUsage and WaitToLowUsage.
void CExtPipe::IncreasePageCount()
{
    LockKsMutex(&m_Lock);
    ++m_dwCurrentPageCount;
    UnlockKsMutex(&m_Lock);
}

void CExtPipe::DecreasePageCount()
{
    LockKsMutex(&m_Lock);
    // The count is unsigned, and going below 0 would wrap to a huge value that looks like a pipe
    // over its limit.
    if (m_dwCurrentPageCount > 0)
        --m_dwCurrentPageCount;
    WakeWriterIfSatisfied();
    UnlockKsMutex(&m_Lock);
}

void CExtPipe::Abort()
{
    LockKsMutex(&m_Lock);
    // The flag is set before the signals and under the lock, so a woken thread finds it and leaves
    // its loop instead of waiting again.
    m_aborted.store(true);
    m_llReadWait = 0;
    m_llWriteWait = 0;
    m_dwWaitPage = 0;
    SignalKsCondition(&m_ReadCondition);
    SignalKsCondition(&m_WriteCondition);
    UnlockKsMutex(&m_Lock);
}

void CExtPipe::SetNoWait(bool noWait)
{
    LockKsMutex(&m_Lock);
    m_byNoWait = noWait ? 1 : 0;
    UnlockKsMutex(&m_Lock);
}

// The observers return a snapshot taken under the lock; the other thread may have changed the
// value by the time the caller uses it.
#define KS_PIPE_OBSERVER(type, name, field) \
    type CExtPipe::name()                   \
    {                                       \
        LockKsMutex(&m_Lock);               \
        const type value = field;           \
        UnlockKsMutex(&m_Lock);             \
        return value;                       \
    }
KS_PIPE_OBSERVER(long long, TotalBufferSize, m_llTotal)
KS_PIPE_OBSERVER(long long, FreeSize, m_llFree)
KS_PIPE_OBSERVER(long long, DataSize, m_llData)
KS_PIPE_OBSERVER(long long, MinimizeAllocateSize, m_llMinimum)
KS_PIPE_OBSERVER(long long, MaximumAllocateSize, m_llMaximum)
KS_PIPE_OBSERVER(unsigned int, CurrentPageCount, m_dwCurrentPageCount)
KS_PIPE_OBSERVER(bool, IsDiskMode, m_byDiskMode != 0)
KS_PIPE_OBSERVER(bool, WriterWaits, m_llWriteWait != 0)
KS_PIPE_OBSERVER(unsigned long long, Traffic, m_qwTraffic)
#undef KS_PIPE_OBSERVER
