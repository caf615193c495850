// One emulated device node: answers the usbfs ioctls of every process that
// opens it from its UsbDeviceModel. As with usbfs, an interface has one
// holder at a time: a second process's claim gets EBUSY and never reaches
// the model. Its requests arrive on umockdev's own thread, always through
// its gate (ioctl_gate.h); it is made and removed on the front's loop thread.
#ifndef KS_SIM_EMULATED_USB_DEVICE_H
#define KS_SIM_EMULATED_USB_DEVICE_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "fronts/ioctl_gate.h"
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
    // Processes other than `self` with a connection to the node that still run.
    size_t liveHosts(pid_t self);
    // The gate stays behind when the device is gone, answering "no device"
    // to the connections that had it open.
    std::shared_ptr<IoctlGate> gate() const { return gate_; }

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

    static int onIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, void* gate);
    // Everything a host that went away held: its claims and its transfers.
    void forget(UMockdevIoctlClient* client);
    // Which process a connection belongs to, learnt at its first request.
    void noteHost(UMockdevIoctlClient* client);
    bool hostGone(UMockdevIoctlClient* client) const;
    // The process behind each connection (0 unknown); with the gate held.
    std::vector<pid_t> hostPids() const;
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
    // Interface claims as usbfs keeps them: one holder each; 0 or an errno.
    int claim(UMockdevIoctlClient* client, unsigned number);
    int release(UMockdevIoctlClient* client, unsigned number);
    bool heldByOther(UMockdevIoctlClient* client);
    void releaseVanishedClaims();

    std::map<UMockdevIoctlClient*, ClientUrbs> clients_;
    std::map<unsigned, UMockdevIoctlClient*> claims_;  // interface number -> holder (referenced)
    std::map<UMockdevIoctlClient*, pid_t> hosts_;      // connection -> its process, 0 unknown (referenced)
    bool unplugged_ = false;  // read and written with the gate held
    std::shared_ptr<IoctlGate> gate_;
};

}  // namespace emu

#endif
