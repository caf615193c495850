// The one way umockdev's ioctl thread reaches an emulated device. umockdev
// answers a device node's requests on a thread of its own, while the device
// is plugged out (and freed) on the front's loop thread; a request that was
// being answered at that moment read freed memory. The gate outlives the
// device (the signal closure holds it), lets a removal wait for a request in
// progress, and from then on answers every request as usbfs does for an
// unplugged device: "no device", at once.
#ifndef KS_SIM_IOCTL_GATE_H
#define KS_SIM_IOCTL_GATE_H

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <vector>

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace emu {

class IoctlGate {
public:
    using Handler = std::function<bool(UMockdevIoctlClient*)>;

    explicit IoctlGate(Handler handler);

    // Answers one request: through the device's handler while it is
    // plugged in, else with ENODEV. False: not a request of a USB device.
    bool dispatch(UMockdevIoctlClient* client);
    // Runs `work` while no request is being answered.
    void exclusive(const std::function<void()>& work);
    // No request reaches the handler once this returns; one in progress is
    // waited for. `hosts` runs in that exclusion and names the processes
    // that held connections, so that a caller can wait for them to let go
    // of the removed device.
    void retire(const std::function<std::vector<pid_t>()>& hosts);
    // Processes other than `self` that had the device open when it was
    // removed and are still running.
    size_t liveHosts(pid_t self) const;

private:
    static bool answerRemoved(UMockdevIoctlClient* client);

    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<pid_t> hosts_;
};

}  // namespace emu

#endif
