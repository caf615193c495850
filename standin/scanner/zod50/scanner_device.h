// The emulated ZOD50 seen from its command interface: twelve-byte command
// blocks, one data phase each, a three-byte status, sense data on request.
// Both fronts (USB, network link) and in-process users drive it through the
// same calls; it is the device, not a transport.
//
// One exchange:  command(block)  ->  dataIn()/dataOut() until the phase is
// done  ->  status(). Calls are serialised internally, so a test thread may
// press buttons while a front runs exchanges.
#ifndef KS_SIM_SCANNER_DEVICE_H
#define KS_SIM_SCANNER_DEVICE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zod50/zod50_options.h"

namespace emu {
class ProtocolTrace;
}

namespace emu::zod {

enum class DataPhase { None, In, Out };

struct ExchangeStart {
    DataPhase phase;
    uint64_t length;  // bytes the data phase moves
};

class DeviceState;

class ScannerDevice {
public:
    // Throws std::runtime_error when the profile or an image file cannot be loaded.
    explicit ScannerDevice(const Zod50Options& options);
    ~ScannerDevice();
    ScannerDevice(const ScannerDevice&) = delete;
    ScannerDevice& operator=(const ScannerDevice&) = delete;

    // Begins an exchange. A block of the wrong size is a violation; the
    // exchange then has no data phase and ends with a check condition.
    ExchangeStart command(const uint8_t* block, size_t len);
    // Data-in phase: copies up to len reply bytes; returns how many.
    size_t dataIn(uint8_t* buf, size_t len);
    // Data-out phase: takes up to len bytes; returns how many.
    size_t dataOut(const uint8_t* data, size_t len);
    // Ends the exchange: {CtrlID high, CtrlID low, status}.
    std::array<uint8_t, 3> status();

    bool exchangeOpen() const;
    DataPhase currentPhase() const;
    uint64_t dataRemaining() const;
    bool statusPending() const;

    // A host session starts (interface claimed, connection greeted): the
    // control ID is learned again from the next command.
    void sessionStarted();

    // Push buttons: a press is reported once by the next button read.
    void pressButton(uint8_t button, uint8_t function = 1);
    // The USB interrupt report (8 bytes) of a pending press, if any.
    bool takeInterruptReport(uint8_t report[8]);
    // The 20-byte button block (the layout of READ 0xA1).
    std::array<uint8_t, 20> takeButtonBlock();

    // Transfers the fronts moved so far; false once the disconnect fault fired.
    bool countTransfer();
    bool disconnected() const;
    unsigned transferDelayMs() const;

    void setTrace(std::shared_ptr<ProtocolTrace> trace);
    std::shared_ptr<ProtocolTrace> trace() const;
    std::vector<std::string> violations() const;
    // A front noticed a fault of the host's (a transfer the protocol has no place for).
    void noteViolation(const std::string& text);

    const Zod50Options& options() const;
    std::vector<uint8_t> inquiryData() const;
    std::vector<uint8_t> nvmRecord() const;
    unsigned sheetsLeft() const;
    // The user puts more sheets into the feeder; they are numbered on from
    // the sheets already fed.
    void loadSheets(unsigned count);
    // Gains of the last calibration (empty before one).
    std::vector<uint16_t> calibrationGains() const;
    // The last data stored by a SEND of this data type (empty if none).
    std::vector<uint8_t> storedSend(uint16_t dataType) const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<DeviceState> state_;
};

}  // namespace emu::zod

#endif
