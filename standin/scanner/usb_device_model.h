// The boundary between an emulated device's behaviour and the USB front that
// presents it to the real libusb. A device model only sees transfers; the
// front deals with umockdev, URBs and standard requests.
#ifndef KS_EMU_USB_DEVICE_MODEL_H
#define KS_EMU_USB_DEVICE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace emu {

struct UsbSetup {
    uint8_t bmRequestType;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
};

enum class XferStatus {
    Done,        // completed with `length` bytes
    Pending,     // nothing to hand over yet: the front keeps the URB and asks again later
    Stall,       // the endpoint stalls (EPIPE to the host)
    Disconnect,  // the device went away (ENODEV to the host)
};

struct XferResult {
    XferStatus status;
    size_t length;
};

class UsbDeviceModel {
public:
    virtual ~UsbDeviceModel() = default;

    // The 18-byte device descriptor followed by the whole configuration
    // (configuration, interface and endpoint descriptors), as one block.
    virtual std::vector<uint8_t> descriptors() const = 0;
    // String descriptor text by index (manufacturer, product, serial...);
    // empty when the index is not defined.
    virtual std::string stringDescriptor(uint8_t index) const = 0;

    // A control transfer that is not a standard GET_DESCRIPTOR. For OUT,
    // `data` holds wLength bytes from the host; for IN, fill up to `len`.
    virtual XferResult control(const UsbSetup& setup, uint8_t* data, size_t len) = 0;
    virtual XferResult bulkOut(uint8_t endpoint, const uint8_t* data, size_t len) = 0;
    virtual XferResult bulkIn(uint8_t endpoint, uint8_t* buf, size_t len) = 0;
    virtual XferResult interruptIn(uint8_t endpoint, uint8_t* buf, size_t len) = 0;

    // A host claimed or released an interface: a new host session begins or
    // ends. Models that keep per-session state (a learned control ID) reset
    // it here; the default does nothing.
    virtual void interfaceClaimed(uint8_t /*interfaceNumber*/) {}
    virtual void interfaceReleased(uint8_t /*interfaceNumber*/) {}
    // Milliseconds the front waits before handing over each completed
    // transfer: a slow device. The default is an instant one.
    virtual unsigned transferDelayMs() const { return 0; }
};

// Launcher options of one device: "--device NAME,key=value,key=value".
using ModelOptions = std::map<std::string, std::string>;
using ModelFactory = std::function<std::unique_ptr<UsbDeviceModel>(const ModelOptions&)>;

// Models register by name before the launcher parses its arguments.
void registerModel(const std::string& name, ModelFactory factory);
// Null when no model of that name is registered; a factory may throw
// std::invalid_argument for options it does not know.
std::unique_ptr<UsbDeviceModel> makeModel(const std::string& name, const ModelOptions& options);
std::vector<std::string> registeredModelNames();

}  // namespace emu

#endif
