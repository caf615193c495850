#include "usb/usb_io_file.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"
#include "os/debug.h"
#include "usb/read_pause.h"

namespace {

// The device may take its time, but a transfer that never ends would hold
// the connection for ever: after this long it fails as a transfer error.
constexpr unsigned kTransferTimeoutMs = 60000;
// Zero-length transfers tolerated before any data came.
constexpr int kMaxEmptyTransfers = 5;
// Longest wait for the connection (a scan job holds it from start to end).
constexpr unsigned kConnectionWaitSeconds = 120;
// libusb takes an int length: larger requests go out in pieces.
constexpr std::uint32_t kMaxTransfer = 1u << 30;

const char* const kReadText =
    "at void USBIOFile::ReadFile(void *pBuffer,DWORD dwReadSize)\n"
    "!::ReadFile(m_hFile,pBuffer,dwReadSize,&dwRealReadSize,NULL)";

}  // namespace

USBIOFile::USBIOFile(std::uint16_t vid, std::uint16_t pid)
    : m_wVID(vid), m_wPID(pid), m_link(std::make_unique<ksmfp::LibusbBulkLink>()), m_usesLibusb(true),
      m_readTimeoutMs(kTransferTimeoutMs) {
    sem_init(&m_sem, 0, 1);
}

USBIOFile::USBIOFile(std::uint16_t vid, std::uint16_t pid, std::unique_ptr<ksmfp::BulkLink> link)
    : m_wVID(vid), m_wPID(pid), m_link(std::move(link)), m_usesLibusb(false), m_readTimeoutMs(kTransferTimeoutMs) {
    sem_init(&m_sem, 0, 1);
}

USBIOFile::~USBIOFile() {
    if (m_usesLibusb) CloseDevice();
    sem_destroy(&m_sem);
}

bool USBIOFile::SeizeControl() {
    struct timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += kConnectionWaitSeconds;
    return sem_timedwait(&m_sem, &deadline) == 0;
}

void USBIOFile::ReleaseControl() { sem_post(&m_sem); }

void USBIOFile::ReadFile(std::uint8_t* buffer, std::uint32_t size, std::uint32_t* received) {
    *received = 0;
    if (size == 0) return;
    std::uint32_t got = 0;
    int empties = 0;
    while (got < size) {
        ksmfp::pauseBeforeRead(m_readPauseMs, m_pauseEndsOn);
        std::uint32_t ask = std::min(size - got, kMaxTransfer);
        int n = 0;
        int r = m_link->transfer(kEndpointIn, buffer + got, static_cast<int>(ask), &n, m_readTimeoutMs);
        KSMFP_LOG("dwRealSize = %d", n);
        KSMFP_LOG("::ReadFile(handle<0x%x>,pBuffer<0x%x>,dwReadSize<%u>,&dwRealReadSize<%u>,NULL)\n", 0u,
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(buffer)), ask,
                  static_cast<unsigned>(n));
        if (r < 0 || n < 0 || static_cast<std::uint32_t>(n) > ask) {
            KSMFP_LOG("LibUsb_ReadFile : Read data from pipe error. error = %d", r);
            KSMFP_THROW(ksmfp::kSystemError, kReadText);
        }
        if (n == 0) {
            if (got > 0) break;  // a short read: the device ended the transfer
            if (++empties > kMaxEmptyTransfers) KSMFP_THROW(ksmfp::kSystemError, kReadText);
            continue;
        }
        empties = 0;
        m_largestGrant = std::max(m_largestGrant, static_cast<std::uint32_t>(n));
        got += static_cast<std::uint32_t>(n);
    }
    *received = got;
}

unsigned USBIOFile::setReadTimeoutMs(unsigned ms) {
    const unsigned previous = m_readTimeoutMs;
    m_readTimeoutMs = ms;
    return previous;
}

std::uint64_t USBIOFile::DrainInput(unsigned quietMs) {
    // Bounded, so that a device that keeps sending cannot hold the caller.
    constexpr int kMostTransfers = 64;
    constexpr std::uint32_t kPiece = 64 * 1024;
    std::vector<std::uint8_t> piece(kPiece);
    std::uint64_t dropped = 0;
    for (int i = 0; i < kMostTransfers; ++i) {
        int n = 0;
        const int r = m_link->transfer(kEndpointIn, piece.data(), static_cast<int>(kPiece), &n, quietMs);
        if (n > 0) dropped += static_cast<std::uint32_t>(n);
        if (r < 0) break;  // nothing more came (a time-out) or the pipe failed
    }
    return dropped;
}

void USBIOFile::WriteFile(const std::uint8_t* buffer, std::uint32_t size) {
    int n = 0;
    int r = m_link->transfer(kEndpointOut, const_cast<std::uint8_t*>(buffer), static_cast<int>(size), &n,
                             kTransferTimeoutMs);
    KSMFP_LOG("::WriteFile(handle<0x%x>,pBuffer<0x%x>,dwWriteSize<%u>,&dwRealWriteSize<%u>,NULL)\n", 0u,
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(buffer)), size, static_cast<unsigned>(n));
    if (r < 0)
        KSMFP_THROW(ksmfp::kSystemError,
                    "at void USBIOFile::WriteFile(void *pBuffer,DWORD dwWriteSize)\n"
                    "!::WriteFile(m_hFile,pBuffer,dwWriteSize,&dwRealWriteSize,NULL)");
    if (n < 0 || static_cast<std::uint32_t>(n) != size) {
        KSMFP_LOG("dwRealWriteSize!=dwWriteSize %lu!=%lu\n", static_cast<unsigned long>(n),
                  static_cast<unsigned long>(size));
        KSMFP_THROW(ksmfp::kSystemError,
                    "at void USBIOFile::WriteFile(void *pBuffer,DWORD dwWriteSize)\n"
                    "dwRealWriteSize!=dwWriteSize");
    }
}
