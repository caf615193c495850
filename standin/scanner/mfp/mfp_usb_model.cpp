/*
 * Passes USB transfers to the protocol engine and answers with their status. Each transfer call
 * takes the mutex, then asks goneAway(), then checks the endpoint or request, so a disconnected
 * device answers Disconnect whatever was asked and records no violation. Only finished bulk
 * transfers are counted, and that count triggers the configured disconnect.
 */
#include "mfp_usb_model.h"

#include <cstdio>

#include "mfp_identity.h"

namespace emu::mfp {
namespace {

// Bits 5 and 6 of bmRequestType; 0 means a standard request.
constexpr uint8_t kRequestTypeMask = 0x60;  // standard, class, vendor

bool isScannerEndpoint(uint8_t endpoint, uint8_t address) {
    // Fronts may pass the endpoint address or only its number.
    return endpoint == address || endpoint == (address & 0x0F);
}

}  // namespace

// Later initialisers read options_, not the moved-from parameter, so options_ must be declared
// before those members in the class.
MfpUsbModel::MfpUsbModel(MfpOptions options)
    : options_(std::move(options)),
      identity_{options_.productId, options_.serial, options_.printerInterfaceFirst, options_.printerOnly},
      trace_(options_.tracePath),
      violations_(trace_),
      device_(options_, violations_),
      engine_(device_, options_.faults, trace_, violations_, options_.maxGrant) {
    if (!device_.nvram().loadProblem().empty()) trace_.note("** NVRAM", device_.nvram().loadProblem());
}

std::vector<uint8_t> MfpUsbModel::descriptors() const { return usbDescriptors(identity_); }

std::string MfpUsbModel::stringDescriptor(uint8_t index) const { return usbString(identity_, index); }

// Call with mutex_ held. The state latches and the note is written once: with disconnectAfter 3,
// three bulk transfers finish and the next call gets Disconnect.
bool MfpUsbModel::goneAway() {
    if (!disconnected_ && options_.disconnectAfter != 0 && transfers_ >= options_.disconnectAfter) {
        disconnected_ = true;
        trace_.note("** FAULT", "device disconnected after " + std::to_string(transfers_) + " transfers");
    }
    return disconnected_;
}

void MfpUsbModel::completed() { ++transfers_; }

XferResult MfpUsbModel::control(const UsbSetup& setup, uint8_t*, size_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (goneAway()) return {XferStatus::Disconnect, 0};
    // Standard requests that reach the model (configuration, features)
    // need no answer data; the driver itself sends no control transfers.
    if ((setup.bmRequestType & kRequestTypeMask) == 0) return {XferStatus::Done, 0};
    char what[96];
    std::snprintf(what, sizeof what, "control request 0x%02x of type 0x%02x: commands go to bulk OUT only",
                  static_cast<unsigned>(setup.bRequest), static_cast<unsigned>(setup.bmRequestType));
    violations_.record(what);
    return {XferStatus::Stall, 0};
}

XferResult MfpUsbModel::bulkOut(uint8_t endpoint, const uint8_t* data, size_t len) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (goneAway()) return {XferStatus::Disconnect, 0};
    // A refused endpoint leaves the engine and the transfer count untouched.
    if (!isScannerEndpoint(endpoint, kBulkOutEndpoint)) {
        violations_.record("bulk OUT to endpoint " + std::to_string(endpoint));
        return {XferStatus::Stall, 0};
    }
    engine_.hostWrote(data, len);
    completed();
    return {XferStatus::Done, len};
}

XferResult MfpUsbModel::bulkIn(uint8_t endpoint, uint8_t* buf, size_t len) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (goneAway()) return {XferStatus::Disconnect, 0};
    if (!isScannerEndpoint(endpoint, kBulkInEndpoint)) {
        violations_.record("bulk IN from endpoint " + std::to_string(endpoint));
        return {XferStatus::Stall, 0};
    }
    // A result without a value becomes Pending and is not counted; a value of 0 is a finished
    // zero-length read and is.
    const auto n = engine_.hostReads(buf, len);
    if (!n) return {XferStatus::Pending, 0};
    completed();
    return {XferStatus::Done, *n};
}

XferResult MfpUsbModel::interruptIn(uint8_t endpoint, uint8_t*, size_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (goneAway()) return {XferStatus::Disconnect, 0};
    violations_.record("interrupt IN from endpoint " + std::to_string(endpoint) + ": the device has none");
    return {XferStatus::Stall, 0};
}

// The copy to return is made while the lock is still held, so a transfer on another thread cannot
// change the list midway.
std::vector<std::string> MfpUsbModel::violations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_.all();
}

uint64_t MfpUsbModel::exchanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_.exchanges();
}

}  // namespace emu::mfp
