// In-process emulated scanners for tests: owns a umockdev testbed, runs its
// GLib main context on a thread of its own and attaches USB device models
// (ZOD50, and the multifunction models when built). The process that uses
// libusb against it must run with LD_PRELOAD=libumockdev-preload.so.0 (the
// CMake function ks_add_sim_gtest sets that up); the testbed sets
// UMOCKDEV_DIR itself.
//
//   emu::Simulator sim;
//   auto zod = emu::makeZod50(emu::zod::Zod50Options{});
//   emu::zod::ScannerDevice& dev = zod->device();
//   emu::UsbAddress at = sim.addUsbDevice(std::move(zod));
//   ... libusb_init / open bus at.bus, address at.device ...
//   EXPECT_TRUE(dev.violations().empty());
#ifndef KS_SIM_SIMULATOR_H
#define KS_SIM_SIMULATOR_H

#include <memory>
#include <string>
#include <vector>

#include "zod50/fault_plan.h"
#include "fronts/netlink_peer.h"
#include "zod50/protocol_trace.h"
#include "zod50/scanner_device.h"
#include "usb_device_model.h"
#include "zod50/zod50_options.h"
#include "zod50/zod50_usb_model.h"

namespace emu {

struct UsbAddress {
    int bus = 0;
    int device = 0;
};

class UsbFront;

class Simulator {
public:
    Simulator();   // throws std::runtime_error when the testbed cannot be made
    ~Simulator();  // unplugs every device, stops and joins the main-context thread
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Plugs a device in; libusb then lists it at the returned address.
    UsbAddress addUsbDevice(std::unique_ptr<UsbDeviceModel> model);
    // Unplugs it: later transfers fail with "no device".
    void removeUsbDevice(UsbAddress address);
    // Every device answers "no device" from now on (it stays listed).
    void unplugAllUsbDevices();
    // Other processes that have a device open, plugged in or not, and still run.
    size_t hostsInUse() const;
    UsbDeviceModel* model(UsbAddress address) const;
    std::vector<UsbAddress> devices() const;

    // The testbed root (UMOCKDEV_DIR of processes started from here).
    std::string rootDir() const;
    // True when this process runs under umockdev's preload library.
    static bool preloadActive();

private:
    std::unique_ptr<UsbFront> front_;
};

}  // namespace emu

#endif
