// The emulated multifunction device as the USB front sees it: descriptors,
// strings and the two bulk pipes of the packet protocol, with the faults
// and the disconnect set for the run.
#ifndef KS_EMU_MFP_USB_MODEL_H
#define KS_EMU_MFP_USB_MODEL_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "../usb_device_model.h"
#include "exchange_engine.h"
#include "mfp_device.h"
#include "mfp_options.h"
#include "mfp_protocol_trace.h"
#include "usb_descriptors.h"
#include "violation_log.h"

namespace emu::mfp {

class MfpUsbModel : public UsbDeviceModel {
public:
    explicit MfpUsbModel(MfpOptions options);

    std::vector<uint8_t> descriptors() const override;
    std::string stringDescriptor(uint8_t index) const override;
    XferResult control(const UsbSetup& setup, uint8_t* data, size_t len) override;
    XferResult bulkOut(uint8_t endpoint, const uint8_t* data, size_t len) override;
    XferResult bulkIn(uint8_t endpoint, uint8_t* buf, size_t len) override;
    XferResult interruptIn(uint8_t endpoint, uint8_t* buf, size_t len) override;

    // Everything the host did against the protocol so far.
    std::vector<std::string> violations() const;
    uint64_t exchanges() const;
    // For tests that look at the device's state; not for use while a
    // host drives the model from another thread.
    const MfpDevice& device() const { return device_; }

private:
    bool goneAway();
    void completed();

    mutable std::mutex mutex_;
    MfpOptions options_;
    UsbIdentity identity_;
    ProtocolTrace trace_;
    ViolationLog violations_;
    MfpDevice device_;
    ExchangeEngine engine_;
    uint64_t transfers_ = 0;
    bool disconnected_ = false;
};

}  // namespace emu::mfp

#endif
