// A bounded byte pipe between two pipeline threads (one writer, one
// reader). Storage grows on demand in 2 MiB blocks between a minimum and a
// maximum, or lives in one anonymous temporary file when free memory cannot
// hold the minimum. The pipe also counts the complete pages it holds so
// that the device reader can throttle a batch.
//
// Every wait in the pipe ends when the pipe is aborted (`Abort`): the job
// end aborts the pipes of a job whose threads cannot all finish by their
// packet stream, so that no thread stays blocked in a pipe.
#ifndef KS_PIPE_EXT_PIPE_H
#define KS_PIPE_EXT_PIPE_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "os/ks_condition.h"
#include "os/ks_mutex.h"
#include "pipe/pipe_read_watch.h"

// What a pipe copies from the device record when it is made.
struct KsPipeLimits {
    uint32_t dwMemoryUsageDivider;
    uint64_t qwDiskModeHardLimit;
};

class CExtPipe {
public:
    static constexpr long long kBlockSize = 2097152;

    // Copies the divider and the hard limit from the device record.
    CExtPipe(void* deviceRecord, long long minimum, long long maximum);
    // The same with the limits given directly.
    CExtPipe(const KsPipeLimits& limits, long long minimum, long long maximum);
    ~CExtPipe();

    CExtPipe(const CExtPipe&) = delete;
    CExtPipe& operator=(const CExtPipe&) = delete;

    bool Reset(long long minimum, long long maximum);
    bool Reset();

    // Exactly n bytes; a null destination discards. False only in no-wait
    // mode with too little data, or once the pipe is aborted.
    bool Read(unsigned int n, unsigned char* destination);
    // Exactly n bytes; false only once the pipe is aborted.
    bool Write(unsigned int n, const unsigned char* source);

    // Writing in place, for a writer whose source fills a buffer of the
    // writer's choosing (a device read), so that the bytes need not be
    // copied once more. `Reserve` waits as `Write` does until `n` bytes are
    // free at the write position and returns their start; it returns null,
    // without waiting, when those bytes would not lie in one piece of
    // storage (the span would run into the next block, or the pipe is on
    // disk), and null once the pipe is aborted: the writer then writes by
    // copy. `TryReserve` returns null where `Reserve` would wait. Nothing of
    // the span is seen by the reader until `Commit` publishes its first `n`
    // bytes; `Commit(0)` gives the span up. False once the pipe is aborted
    // or when `n` exceeds the span.
    unsigned char* Reserve(unsigned int n);
    unsigned char* TryReserve(unsigned int n);
    bool Commit(unsigned int n);

    bool IsHighUsage();
    void WaitToLowUsage();
    void WaitFree(long long size);
    void WaitFreeAndPageCount(long long size, unsigned int page);
    void WaitData(long long size);
    // As `WaitData`, for at most `milliseconds`; true when the bytes are
    // there, false when the time ran out or the pipe was aborted.
    bool WaitDataFor(long long size, int milliseconds);
    bool IsBufferFull(unsigned int n);
    bool EnlargeBuffer(unsigned int n);

    void SetMaximumPageCount(unsigned int limit);
    void IncreasePageCount();
    void DecreasePageCount();
    void DeleteBuffer();

    // Ends every wait of both sides for good; later reads and writes fail.
    void Abort();
    bool IsAborted() const { return m_aborted.load(); }
    void SetNoWait(bool noWait);
    // A read that waits is asked about by `watch` between slices of its
    // wait; the pipe owns the watch. Set before the pipe's threads start.
    void SetReadWatch(std::unique_ptr<CPipeReadWatch> watch);

    // Observers for the job engine's logs and for tests.
    long long TotalBufferSize();
    long long FreeSize();
    long long DataSize();
    long long MinimizeAllocateSize();
    long long MaximumAllocateSize();
    unsigned int CurrentPageCount();
    bool IsDiskMode();
    // A writer is blocked for room (and, in the throttle, for pages).
    bool WriterWaits();
    // Bytes written and read so far: it changes whenever either side moves.
    unsigned long long Traffic();
    unsigned long long DiskModeThreshold() const { return m_qwDiskThreshold; }

private:
    struct Node {
        std::atomic<Node*> next;
        unsigned char* block;
    };
    struct Position {
        Node* node;
        long long offset;
    };

    void Construct(const KsPipeLimits& limits, long long minimum, long long maximum);
    void Release();
    bool BuildMemory();
    bool BuildDisk();
    bool InsertBlockAfterWrite();
    void GrowForWrite(long long n);
    bool WriterCanWait() const;
    // `total`: the ring's size when the copy began (it decides how the bytes are copied).
    void CopyIn(Position& at, const unsigned char* source, long long n, long long total);
    void CopyOut(Position& at, unsigned char* destination, long long n);
    void Advance(Position& at, long long n) const;
    void WakeWriterIfSatisfied();
    void WakeReaderIfSatisfied();
    void WaitWriter();
    void RewindIfEmpty();
    unsigned char* ReserveSpan(long long n, bool wait);
    bool WatchedWaitEnds();

    Node* m_pHead = nullptr;
    long long m_llTotal = 0;
    long long m_llFree = 0;
    long long m_llData = 0;
    long long m_llMaximum = 0;
    long long m_llMinimum = 0;
    long long m_llBlockSize = kBlockSize;
    uint32_t m_dwDivider = 2;
    unsigned long long m_qwHardLimit = 0;
    Position m_Read{nullptr, 0};
    Position m_Write{nullptr, 0};
    long long m_llReserved = 0;  // the writer's span at m_Write, not yet published
    bool m_bWriterCopying = false;  // a Write copies outside the lock from a held position
    bool m_bReaderCopying = false;  // a Read copies outside the lock from a held position
    cond_Info m_ReadCondition;
    cond_Info m_WriteCondition;
    long long m_llReadWait = 0;
    long long m_llWriteWait = 0;
    mutex_Info m_Lock;
    FILE* m_pFile = nullptr;
    uint8_t m_byDiskMode = 0;
    crit_Info m_FileLock;
    unsigned long long m_qwDiskThreshold = 0;
    unsigned int m_dwMaximumPageCount = 0;
    unsigned int m_dwCurrentPageCount = 0;
    unsigned int m_dwWaitPage = 0;
    uint8_t m_byNoWait = 0;
    std::atomic<bool> m_aborted{false};
    std::unique_ptr<CPipeReadWatch> m_pReadWatch;
    unsigned long long m_qwTraffic = 0;
};

#endif
