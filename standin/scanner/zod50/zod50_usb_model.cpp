/*
 * Answers the USB transfers of a simulated scanner by turning them into calls on one shared
 * zod::ScannerDevice, which holds the exchange, its data phase and the pending button reports. A
 * command block comes in as a vendor control request; bulk transfers then move its data, and a
 * three-byte status is read over bulk in once no data remains. A transfer that does not fit the
 * current state is noted on the device as a violation and stalled.
 */
#include "zod50/zod50_usb_model.h"

#include "zod50/sim_settings.h"
#include "fronts/usb_descriptor_set.h"

namespace emu {
namespace {

constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kCommandRequest = 4;
constexpr uint8_t kGetConfiguration = 8, kSetConfiguration = 9, kGetStatus = 0;

}  // namespace

Zod50UsbModel::Zod50UsbModel(std::shared_ptr<zod::ScannerDevice> device) : device_(std::move(device)) {}

std::vector<uint8_t> Zod50UsbModel::descriptors() const {
    return zod::zod50Descriptors(
        {settings::kVendorId, settings::kProductZod50, device_->options().printerInterface,
         device_->options().scannerInterfaceClass, device_->options().interruptEndpoint});
}

std::string Zod50UsbModel::stringDescriptor(uint8_t index) const {
    switch (index) {
        case 1: return settings::kManufacturer;
        case 2: return settings::kZod50Product;
        case 3: return device_->options().serial;
        default: return {};
    }
}

// Notes the violation and builds the reply in one step, so a handler can return the result
// directly; a stalled transfer reports 0 bytes.
XferResult Zod50UsbModel::stall(const char* what) {
    device_->noteViolation(what);
    return {XferStatus::Stall, 0};
}

XferResult Zod50UsbModel::control(const UsbSetup& setup, uint8_t* data, size_t len) {
    // Runs before the request is looked at, so even a transfer that ends in a stall passes through
    // it; false ends the transfer as a disconnect.
    if (!device_->countTransfer()) return {XferStatus::Disconnect, 0};
    if (setup.bmRequestType == kVendorOut && setup.bRequest == kCommandRequest) {
        // The command block; its data phase follows on the bulk endpoints.
        device_->command(data, len);
        return {XferStatus::Done, len};
    }
    // The length test guards the write to data[0]; with an empty buffer the request falls through
    // to the stall at the end.
    if (setup.bmRequestType == 0x80 && setup.bRequest == kGetConfiguration && len >= 1) {
        data[0] = 1;
        return {XferStatus::Done, 1};
    }
    if (setup.bmRequestType == 0x80 && setup.bRequest == kGetStatus && len >= 2) {
        data[0] = 1;  // self-powered
        data[1] = 0;
        return {XferStatus::Done, 2};
    }
    if (setup.bmRequestType == 0x00 && setup.bRequest == kSetConfiguration) return {XferStatus::Done, 0};
    return stall("unknown control request");
}

XferResult Zod50UsbModel::bulkOut(uint8_t endpoint, const uint8_t* data, size_t len) {
    if (!device_->countTransfer()) return {XferStatus::Disconnect, 0};
    // Data is taken only on the right endpoint, in the Out phase and with an exchange open, so the
    // command has to come first.
    if (endpoint != kBulkOut || device_->currentPhase() != zod::DataPhase::Out || !device_->exchangeOpen())
        return stall("bulk out outside a data-out phase");
    size_t n = device_->dataOut(data, len);
    return {XferStatus::Done, n};
}

XferResult Zod50UsbModel::bulkIn(uint8_t endpoint, uint8_t* buf, size_t len) {
    if (!device_->countTransfer()) return {XferStatus::Disconnect, 0};
    if (endpoint != kBulkIn || !device_->exchangeOpen()) return stall("bulk in outside an exchange");
    // While In data remains, a read returns data and not the status; the host has to drain it
    // before the status can be read.
    if (device_->currentPhase() == zod::DataPhase::In && device_->dataRemaining() > 0)
        return {XferStatus::Done, device_->dataIn(buf, len)};
    // Data left over at this point belongs to a phase other than In, because the branch above has
    // taken that case. With 10 bytes still to be sent the read stalls; with 0 it goes on to the
    // status.
    if (device_->dataRemaining() > 0) return stall("bulk in during a data-out phase");
    if (len < 3) return stall("status read shorter than 3 bytes");
    auto st = device_->status();
    buf[0] = st[0];
    buf[1] = st[1];
    buf[2] = st[2];
    return {XferStatus::Done, 3};
}

XferResult Zod50UsbModel::interruptIn(uint8_t endpoint, uint8_t* buf, size_t len) {
    // Asks for the connection state without calling countTransfer, unlike the control and bulk
    // handlers, so polling for buttons does not go through that count.
    if (device_->disconnected()) return {XferStatus::Disconnect, 0};
    if (endpoint != kInterruptIn) return stall("interrupt in on another endpoint");
    uint8_t report[8];
    if (!device_->takeInterruptReport(report)) return {XferStatus::Pending, 0};
    // A shorter buffer gets the front of the report: with len 4, bytes 0 to 3 are copied and 4 is
    // returned.
    size_t n = len < 8 ? len : 8;
    for (size_t i = 0; i < n; ++i) buf[i] = report[i];
    return {XferStatus::Done, n};
}

void Zod50UsbModel::interfaceClaimed(uint8_t) { device_->sessionStarted(); }

unsigned Zod50UsbModel::transferDelayMs() const { return device_->transferDelayMs(); }

std::unique_ptr<Zod50UsbModel> makeZod50(const zod::Zod50Options& options) {
    return std::make_unique<Zod50UsbModel>(std::make_shared<zod::ScannerDevice>(options));
}

// The options are parsed when a model is created, not here, so bad ones surface at creation.
void registerZod50Model() {
    registerModel("ZOD50", [](const ModelOptions& options) -> std::unique_ptr<UsbDeviceModel> {
        return makeZod50(zod::Zod50Options::fromModelOptions(options));
    });
}

}  // namespace emu
