// The USB connection to the multifunction device: bulk reads from endpoint
// 0x82 and writes to 0x02 of the interface the device search claimed, and
// the connection's semaphore that serialises packet exchanges.
#ifndef KSMFP_USB_IO_FILE_H
#define KSMFP_USB_IO_FILE_H

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "usb/bulk_link.h"

class USBIOFile {
public:
    static constexpr std::uint8_t kEndpointIn = 0x82;
    static constexpr std::uint8_t kEndpointOut = 0x02;

    // Uses the device the search opened; it opens nothing itself.
    USBIOFile(std::uint16_t vid, std::uint16_t pid);
    // Over another link (the tests' scripted device); libusb is not touched.
    USBIOFile(std::uint16_t vid, std::uint16_t pid, std::unique_ptr<ksmfp::BulkLink> link);
    ~USBIOFile();
    USBIOFile(const USBIOFile&) = delete;
    USBIOFile& operator=(const USBIOFile&) = delete;

    // Opens the first attached device with these identifiers and claims its
    // first interface that is not a printer interface.
    static bool FindScanner(std::uint16_t vid, std::uint16_t pid);
    enum class Selection { kSelected, kNoSuchSerial, kSameSerialTwice, kHeldElsewhere, kOpenFailed };
    // Moves the process's device handle, opened by FindScanner, to the one
    // attached device with these identifiers whose serial number is
    // `serial`; the device open before stays open unless that succeeds.
    static Selection SelectScanner(std::uint16_t vid, std::uint16_t pid, const std::string& serial);
    // Closes the device handle and ends the libusb context, if any.
    static void CloseDevice();
    // True when the last FindScanner found its device with the interface
    // claimed by another process.
    static bool HeldElsewhere();

    // Reads until `size` bytes arrived or the device ends the transfer early.
    void ReadFile(std::uint8_t* buffer, std::uint32_t size, std::uint32_t* received);
    void WriteFile(const std::uint8_t* buffer, std::uint32_t size);
    // Reads off and drops whatever the device still has to send, until it
    // has sent nothing for `quietMs`; the bytes dropped. Never throws: a
    // device that has nothing ends it with a time-out.
    std::uint64_t DrainInput(unsigned quietMs);

    bool SeizeControl();
    void ReleaseControl();

    std::uint16_t GetVID() const { return m_wVID; }
    std::uint16_t GetPID() const { return m_wPID; }
    bool IsMeet_WriteFile_Fail() const { return m_bWriteFail != 0; }

    // The longest wait for one read transfer (a minute unless set); the
    // previous value.
    unsigned setReadTimeoutMs(unsigned ms);
    // The pause before every read transfer (15 ms for the device).
    void setReadPauseMs(unsigned ms) { m_readPauseMs = ms; }
    // While set (not null), the pause ends as soon as the flag is set.
    void setPauseEndsOn(const std::atomic<std::uint8_t>* flag) { m_pauseEndsOn = flag; }
    // The most the device has given in one read transfer since the
    // connection was made (0 before the first): at least its grant size.
    std::uint32_t largestReadGrant() const { return m_largestGrant; }

private:
    std::uint16_t m_wVID;
    std::uint16_t m_wPID;
    std::uint8_t m_bWriteFail = 0;
    sem_t m_sem;
    std::unique_ptr<ksmfp::BulkLink> m_link;
    bool m_usesLibusb;
    unsigned m_readPauseMs = 15;
    unsigned m_readTimeoutMs;
    const std::atomic<std::uint8_t>* m_pauseEndsOn = nullptr;
    std::uint32_t m_largestGrant = 0;
};

#endif
