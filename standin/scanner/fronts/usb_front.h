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
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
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
    // Every device answers "no device" from now on, but stays in the
    // testbed, so that the processes that have it open are served until
    // they let go.
    void unplugAll();
    // Processes (other than this one) that have a device open, plugged in
    // or not, and still run.
    size_t hostsInUse() const;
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
    // Their nodes' handlers (referenced), still attached: umockdev stops
    // serving a detached handler's connections, and closes them when it is
    // finalized, so a client that still had the removed device open hung
    // or was aborted. They are detached and die with the front.
    struct RemovedNode {
        std::string devnode;
        UMockdevIoctlBase* handler;
    };
    std::vector<RemovedNode> removedNodes_;  // loop thread only
    int nextDevice_ = 2;
};

}  // namespace emu

#endif
