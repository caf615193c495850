// One emulated device node: answers the usbfs ioctls of every process that
// opens it from its UsbDeviceModel. Runs on the testbed's main-context thread.
#ifndef KS_SIM_EMULATED_USB_DEVICE_H
#define KS_SIM_EMULATED_USB_DEVICE_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "usb_device_model.h"

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _GMainContext GMainContext;

namespace emu {

struct EmulatedUsbDevice {
    EmulatedUsbDevice(std::unique_ptr<UsbDeviceModel> model, int bus, int device, GMainContext* context);
    ~EmulatedUsbDevice();

    std::string devnode() const;
    std::string sysfsPath() const;
    // The testbed description of the device (sysfs attributes and descriptors).
    std::string description() const;
    // Later transfers fail with "no device".
    void unplug();

    std::unique_ptr<UsbDeviceModel> model;
    int bus, device;
    UMockdevIoctlBase* handler = nullptr;

private:
    struct Urb {
        unsigned long clientAddr = 0;
        uint8_t type = 0, endpoint = 0;
        int bufferLength = 0;
        std::vector<uint8_t> inData;  // bytes to hand back (IN transfers)
        int actualLength = 0;
        int status = 0;
        bool pending = false;  // the model had nothing yet (an IN transfer)
        bool discarded = false;
        std::chrono::steady_clock::time_point readyAt;
    };
    struct ClientUrbs {
        std::deque<Urb> urbs;
    };

    static int onIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* self);
    bool handle(UMockdevIoctlClient* client);
    void submit(UMockdevIoctlClient* client);
    void reap(UMockdevIoctlClient* client);
    void discard(UMockdevIoctlClient* client);
    void process(Urb& urb, const uint8_t* buffer);
    void processControl(Urb& urb, const uint8_t* buffer);
    XferResult readIn(Urb& urb);
    bool standardDescriptor(const UsbSetup& setup, std::vector<uint8_t>& out) const;
    void finish(Urb& urb, XferResult result);
    void dropVanishedClients();

    std::map<UMockdevIoctlClient*, ClientUrbs> clients_;
    bool unplugged_ = false;
};

}  // namespace emu

#endif
