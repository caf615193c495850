/*
 * Runs a producer thread that reads a scan region in chunks and passes them through a ring of
 * fixed blocks to a consumer that calls Get. Blocks travel in pairs, data first and then a status
 * with the driver's last warning or an error, and Get consumes both together. One mutex guards the
 * ring and the cancel flag, and one condition variable wakes both sides. Start must come before
 * Get, and CancelRun stops and joins the thread. An error on the reader thread is rethrown on the
 * consumer's thread by Get.
 */
#include "protocol/read_image_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"
#include "os/debug.h"
#include "protocol/ksmfp_driver.h"

namespace {

// Status block layout: code, data size, error flag, error text, error code.
constexpr std::size_t kCodeAt = 0, kSizeAt = 8, kErrorAt = 16, kTextAt = 17, kErrorCodeAt = 276;
constexpr std::size_t kTextMax = kErrorCodeAt - kTextAt;

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Status blocks use the same ring, so a block is never smaller than a status, however small a size
// is asked for.
ReadImageThread::ReadImageThread(std::uint32_t blockSize) : m_dwBlockSize(std::max(blockSize, kStatusSize)) {
    try {
        m_Data.resize(kBlocks);
        for (Block& b : m_Data) b.bytes.assign(m_dwBlockSize, 0);
    } catch (const std::bad_alloc&) {
        KSMFP_THROW(ksmfp::kAllocateMemoryFailed,
                    "at CircularBuffer::CircularBuffer(DWORD dwBlockSize,DWORD dwBlockNum)\n"
                    "(m_Data[i]=new BYTE[dwBlockSize])==NULL");
    }
}

// The thread must be joined before the members go away: it uses the ring and the mutex, and
// destroying a joinable std::thread ends the program.
ReadImageThread::~ReadImageThread() { CancelRun(); }

// Returns false only when the time runs out. A cancel also gives true, without room or data being
// there, so each caller has to check for that itself.
bool ReadImageThread::waitFor(std::unique_lock<std::mutex>& lock, bool forRoom) {
    return m_changed.wait_for(lock, std::chrono::seconds(kWaitSeconds), [&] {
        return m_bCancelRun || (forRoom ? m_used < kBlocks : m_used > 0);
    });
}

void ReadImageThread::Put(const std::uint8_t* data, std::uint32_t length) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!waitFor(lock, true)) KSMFP_THROW(ksmfp::kSystemError, "at ReadImageThread::Put\nring full");
    // A cancelled Put drops its block and returns normally, which lets Run reach its own check of
    // the flag and leave.
    if (m_bCancelRun) return;
    Block& b = m_Data[m_write];
    // Anything beyond the block size is cut off; Start limits the chunk size so that this does not
    // happen to image data.
    b.length = std::min(length, m_dwBlockSize);
    std::memcpy(b.bytes.data(), data, b.length);
    m_write = (m_write + 1) % kBlocks;
    ++m_used;
    m_changed.notify_all();
}

std::uint32_t ReadImageThread::Get(std::uint8_t* dst, std::uint32_t length, std::uint8_t status[kStatusSize]) {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::uint32_t copied = 0;
    for (int part = 0; part < 2; ++part) {
        // After a cancel the wait succeeds even on an empty ring, hence the second test. Blocks
        // already in the ring can still be fetched after a cancel.
        if (!waitFor(lock, false) || m_used == 0) KSMFP_THROW(ksmfp::kSystemError, "at ReadImageThread::Get\nring empty");
        Block& b = m_Data[m_read];
        if (part == 0) {
            // The block is released whole, so bytes beyond the caller's length are lost and not
            // kept for the next call.
            copied = std::min(length, b.length);
            std::memcpy(dst, b.bytes.data(), copied);
        } else {
            std::memset(status, 0, kStatusSize);
            std::memcpy(status, b.bytes.data(), std::min<std::uint32_t>(kStatusSize, b.length));
        }
        m_read = (m_read + 1) % kBlocks;
        --m_used;
        m_changed.notify_all();
    }
    if (status[kErrorAt]) {
        // The extra byte guarantees a terminating zero even if the text field is full.
        char text[kTextMax + 1] = {0};
        std::memcpy(text, status + kTextAt, kTextMax);
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) code |= std::uint32_t(status[kErrorCodeAt + i]) << (8 * i);
        throw KSMFP_Error(code, text);
    }
    return copied;
}

void ReadImageThread::Start(KSMFP_Driver* driver, std::uint64_t scanRegionSize, std::uint64_t driverBufferSize) {
    // The previous thread must be joined before its settings are replaced below, and assigning to
    // a std::thread that is still joinable would end the program.
    CancelRun();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bCancelRun = false;
        m_read = m_write = m_used = 0;
        m_pDriver = driver;
        m_scanRegionSize = scanRegionSize;
        m_driverBufferSize = std::min<std::uint64_t>(driverBufferSize, m_dwBlockSize);
    }
    try {
        m_thread = std::thread(&ReadImageThread::Run, this);
    } catch (const std::system_error&) {
        KSMFP_THROW(ksmfp::kSystemError,
                    "at void ReadImageThread::Start(KSMFP_Driver *pKSMFP_Driver,DWORD dwScanRegionSize,DWORD "
                    "dwDriverBufferSize)\n(HANDLE m_hThread=CreateThread(...))==NULL");
    }
}

void ReadImageThread::CancelRun() {
    {
        // The lock is released before the join, because Run needs the same mutex to see the flag;
        // joining while holding it would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bCancelRun = true;
    }
    m_changed.notify_all();
    // Waits for a ReadImage call in progress to return, as the flag is looked at only between
    // chunks. A second call finds nothing to join.
    if (m_thread.joinable()) m_thread.join();
}

void ReadImageThread::putStatus(std::uint32_t code, std::uint64_t dataSize, bool error, const char* text,
                                std::uint32_t errorCode) {
    std::uint8_t s[kStatusSize] = {0};
    put32(s + kCodeAt, code);
    for (int i = 0; i < 8; ++i) s[kSizeAt + i] = static_cast<std::uint8_t>(dataSize >> (8 * i));
    if (error) {
        s[kErrorAt] = 1;
        // Copies at most 258 characters into the zeroed field, so the text is cut if longer and
        // always ends in a zero.
        std::strncpy(reinterpret_cast<char*>(s + kTextAt), text, kTextMax - 1);
        put32(s + kErrorCodeAt, errorCode);
    }
    Put(s, kStatusSize);
}

void ReadImageThread::Run() {
    std::vector<std::uint8_t> chunk(m_driverBufferSize);
    std::uint64_t done = 0;
    try {
        // With a buffer size of 0 no chunk could make progress, so nothing is read.
        while (done < m_scanRegionSize && m_driverBufferSize) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_bCancelRun) break;
            }
            // The last chunk is only the rest: a region of 100000 with a buffer of 65536 is read
            // as 65536 and then 34464.
            std::uint64_t want = std::min(m_scanRegionSize - done, m_driverBufferSize);
            // Called without the mutex, so the consumer can empty the ring while the device is
            // being read.
            std::uint64_t got = m_pDriver->ReadImage(chunk.data(), want);
            done += got;
            Put(chunk.data(), static_cast<std::uint32_t>(got));
            const std::uint8_t* w = m_pDriver->lastWarningStatus();
            std::uint64_t size = 0;
            for (int i = 0; i < 8; ++i) size |= std::uint64_t(w[8 + i]) << (8 * i);
            const std::uint32_t code = m_pDriver->lastWarningStatusCode();
            putStatus(code, size, false, "", 0);
            // Otherwise the same warning would be attached to the status of the next chunk too.
            m_pDriver->resetLastWarningStatus();
            // Tested after the status is in the ring, so the consumer gets the end-of-page code or
            // the empty block before the reader stops.
            if (code == ksmfp::kDeviceEndOfPage || got == 0) break;
        }
    } catch (const KSMFP_Error& e) {
        // The consumer learns of the failure from the status after an empty block.
        try {
            // Get takes a data block before it looks at a status, so an empty one has to go first.
            Put(chunk.data(), 0);
            putStatus(0, 0, true, e.description(), e.getErrorStatusCode());
        } catch (const KSMFP_Error&) {
        }
    }
    bool cancelled;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cancelled = m_bCancelRun;
    }
    KSMFP_LOG("m_bCancelRun<%s>\n", cancelled ? "TRUE" : "FALSE");
}
