// A reader thread that reads a page from the device into a ring of 32
// blocks, each data block followed by a status block, for a consumer on
// another thread. The driver reads on the caller's thread instead; this
// reader is kept for callers that want reading and processing to overlap.
// Unlike a bare ring it waits when the ring is full or empty, so that the
// reader never laps the consumer and the consumer never reads ahead.
#ifndef KSMFP_READ_IMAGE_THREAD_H
#define KSMFP_READ_IMAGE_THREAD_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class KSMFP_Driver;

class ReadImageThread {
public:
    static constexpr std::uint32_t kBlocks = 32;
    static constexpr std::uint32_t kStatusSize = 280;
    // How long a side waits for the other before it gives up (2023).
    static constexpr unsigned kWaitSeconds = 60;

    explicit ReadImageThread(std::uint32_t blockSize);
    ~ReadImageThread();
    ReadImageThread(const ReadImageThread&) = delete;
    ReadImageThread& operator=(const ReadImageThread&) = delete;

    // Copies up to one block into the next block; waits while the ring is full.
    void Put(const std::uint8_t* data, std::uint32_t length);
    // The next data block (up to `length` bytes, returns the bytes copied)
    // and the status block after it; a status that carries an error is
    // thrown as that error.
    std::uint32_t Get(std::uint8_t* dst, std::uint32_t length, std::uint8_t status[kStatusSize]);

    void Start(KSMFP_Driver* driver, std::uint64_t scanRegionSize, std::uint64_t driverBufferSize);
    // Stops the reader and waits for it.
    void CancelRun();
    // Whether a reader was started and not yet joined.
    bool running() const { return m_thread.joinable(); }

private:
    void Run();
    void putStatus(std::uint32_t code, std::uint64_t dataSize, bool error, const char* text, std::uint32_t errorCode);
    bool waitFor(std::unique_lock<std::mutex>& lock, bool forRoom);

    struct Block {
        std::vector<std::uint8_t> bytes;
        std::uint32_t length = 0;
    };
    std::uint32_t m_dwBlockSize;
    std::vector<Block> m_Data;
    std::uint32_t m_read = 0, m_write = 0, m_used = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bCancelRun = false;
    KSMFP_Driver* m_pDriver = nullptr;
    std::uint64_t m_scanRegionSize = 0;
    std::uint64_t m_driverBufferSize = 0;
    std::thread m_thread;
};

#endif
