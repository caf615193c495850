// The USB front: a umockdev testbed whose device nodes answer usbfs ioctls
// (claim, submit and reap URBs, ...) from UsbDeviceModel objects, so that the
// real, unmodified libusb of any process started with umockdev's preload
// enumerates and drives the emulated devices. The testbed's GLib main
// context runs on a thread of this object.
#ifndef KS_SIM_USB_FRONT_H
#define KS_SIM_USB_FRONT_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "usb_device_model.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace emu {

struct UsbAddress;
struct EmulatedUsbDevice;
class IoctlGate;

class UsbFront {
public:
    UsbFront();
    ~UsbFront();
    UsbFront(const UsbFront&) = delete;
    UsbFront& operator=(const UsbFront&) = delete;

    // Returns {bus, device number}.
    std::pair<int, int> add(std::unique_ptr<UsbDeviceModel> model);
    void remove(int bus, int device);
    void removeAll();
    // Processes (other than this one) that had a device open when it was
    // removed and still run; until they end, their requests are answered
    // "no device", as long as this front lives.
    size_t hostsOfRemovedDevices() const;
    UsbDeviceModel* model(int bus, int device) const;
    std::vector<std::pair<int, int>> devices() const;
    std::string rootDir() const;

private:
    void runOnLoop(const std::function<void()>& work);

    UMockdevTestbed* testbed_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool ownContext_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<int, std::unique_ptr<EmulatedUsbDevice>> devices_;  // by device number
    std::vector<std::shared_ptr<IoctlGate>> removed_;             // gates of removed devices
    int nextDevice_ = 2;
};

}  // namespace emu

#endif
