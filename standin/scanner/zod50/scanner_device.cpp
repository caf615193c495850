/*
 * Puts one mutex in front of DeviceState, which does the work and holds what lasts from call to
 * call. The lock covers a single call, not an exchange, so calls from another thread can fall
 * between command(), the data phase and status(). Lists, byte blocks and counters are handed out
 * as copies, so a caller can use them after the lock is released. The mutex is not recursive: a
 * method here must not call another locking one while it holds the lock.
 */
#include "zod50/scanner_device.h"

#include "zod50/device_state.h"
#include "zod50/protocol_trace.h"

namespace emu::zod {

ScannerDevice::ScannerDevice(const Zod50Options& options) : state_(std::make_unique<DeviceState>(options)) {
    if (!options.tracePath.empty()) {
        // The trace is attached after DeviceState has been built, so nothing that its constructor
        // does is recorded in it.
        auto trace = std::make_shared<ProtocolTrace>();
        trace->openFile(options.tracePath);
        state_->trace_ = trace;
    }
}

// Defaulted here rather than in the header because unique_ptr needs the complete DeviceState to
// delete it, and the header only declares that class.
ScannerDevice::~ScannerDevice() = default;

ExchangeStart ScannerDevice::command(const uint8_t* block, size_t len) {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->command(block, len);
}

size_t ScannerDevice::dataIn(uint8_t* buf, size_t len) {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->dataIn(buf, len);
}

size_t ScannerDevice::dataOut(const uint8_t* data, size_t len) {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->dataOut(data, len);
}

std::array<uint8_t, 3> ScannerDevice::status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->status();
}

bool ScannerDevice::exchangeOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->open_;
}

DataPhase ScannerDevice::currentPhase() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->phase_;
}

uint64_t ScannerDevice::dataRemaining() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checking open_ first keeps the counts of a finished exchange from showing up as bytes still
    // to move.
    return state_->open_ ? state_->length_ - state_->moved_ : 0;
}

bool ScannerDevice::statusPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An exchange with length_ 0 and nothing moved is pending at once, without a data call.
    return state_->open_ && state_->moved_ == state_->length_;
}

void ScannerDevice::sessionStarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_->sessionStarted();
}

void ScannerDevice::pressButton(uint8_t button, uint8_t function) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_->pressButton(button, function);
}

bool ScannerDevice::takeInterruptReport(uint8_t report[8]) {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->takeInterruptReport(report);
}

std::array<uint8_t, 20> ScannerDevice::takeButtonBlock() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->takeButtonBlock();
}

bool ScannerDevice::countTransfer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->countTransfer();
}

bool ScannerDevice::disconnected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->disconnected_;
}

// Takes no lock, which holds only as long as options_ does not change after construction;
// options() relies on the same.
unsigned ScannerDevice::transferDelayMs() const { return state_->options_.faults.delayPerTransferMs; }

void ScannerDevice::setTrace(std::shared_ptr<ProtocolTrace> trace) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_->trace_ = std::move(trace);
}

std::shared_ptr<ProtocolTrace> ScannerDevice::trace() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The returned pointer shares ownership, so a trace being written to survives a setTrace()
    // that replaces it.
    return state_->trace_;
}

std::vector<std::string> ScannerDevice::violations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->violations_;
}

void ScannerDevice::noteViolation(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_->noteViolation(text);
}

const Zod50Options& ScannerDevice::options() const { return state_->options_; }

std::vector<uint8_t> ScannerDevice::inquiryData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->profile_.bytes();
}

std::vector<uint8_t> ScannerDevice::nvmRecord() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->nvm_.bytes();
}

unsigned ScannerDevice::sheetsLeft() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->sheetsLeft_;
}

void ScannerDevice::loadSheets(unsigned count) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_->sheetsLeft_ += count;
}

std::vector<uint16_t> ScannerDevice::calibrationGains() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->gains_;
}

std::vector<uint8_t> ScannerDevice::storedSend(uint16_t dataType) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = state_->stored_.find(dataType);
    // A data type never stored and one stored with no bytes look the same to the caller. find()
    // also avoids the empty entry that operator[] would add.
    return it == state_->stored_.end() ? std::vector<uint8_t>{} : it->second;
}

}  // namespace emu::zod
