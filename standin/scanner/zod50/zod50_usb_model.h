// The ZOD50 as a USB device: descriptors, strings and the vendor request
// that carries the command block; bulk endpoints for data and status, the
// interrupt endpoint for button reports.
#ifndef KS_SIM_ZOD50_USB_MODEL_H
#define KS_SIM_ZOD50_USB_MODEL_H

#include <memory>

#include "zod50/scanner_device.h"
#include "usb_device_model.h"

namespace emu {

class Zod50UsbModel : public UsbDeviceModel {
public:
    explicit Zod50UsbModel(std::shared_ptr<zod::ScannerDevice> device);

    std::vector<uint8_t> descriptors() const override;
    std::string stringDescriptor(uint8_t index) const override;
    XferResult control(const UsbSetup& setup, uint8_t* data, size_t len) override;
    XferResult bulkOut(uint8_t endpoint, const uint8_t* data, size_t len) override;
    XferResult bulkIn(uint8_t endpoint, uint8_t* buf, size_t len) override;
    XferResult interruptIn(uint8_t endpoint, uint8_t* buf, size_t len) override;
    void interfaceClaimed(uint8_t interfaceNumber) override;
    unsigned transferDelayMs() const override;

    zod::ScannerDevice& device() { return *device_; }
    std::shared_ptr<zod::ScannerDevice> sharedDevice() { return device_; }

    static constexpr uint8_t kBulkIn = 0x81;
    static constexpr uint8_t kBulkOut = 0x02;
    static constexpr uint8_t kInterruptIn = 0x83;

private:
    XferResult stall(const char* what);

    std::shared_ptr<zod::ScannerDevice> device_;
};

// Builds a ZOD50 from launcher options (throws std::invalid_argument on bad ones).
std::unique_ptr<Zod50UsbModel> makeZod50(const zod::Zod50Options& options);
// Registers "ZOD50" with the model registry.
void registerZod50Model();

}  // namespace emu

#endif
