/*
 * Runs a device's request handler and its removal under one mutex, so they never overlap. Requests
 * reach the handler until retire drops it, after which a fixed list of usbfs requests fails with
 * ENODEV.
 */
#include "fronts/ioctl_gate.h"

#include <errno.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include "fronts/host_processes.h"

namespace emu {

IoctlGate::IoctlGate(Handler handler) : handler_(std::move(handler)) {}

// The lock is held for the whole handler call, so neither the handler nor work passed to exclusive
// may call back into the gate: std::mutex is not recursive.
bool IoctlGate::dispatch(UMockdevIoctlClient* client) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handler_) return handler_(client);
    return answerRemoved(client);
}

void IoctlGate::exclusive(const std::function<void()>& work) {
    std::lock_guard<std::mutex> lock(mutex_);
    work();
}

void IoctlGate::retire(const std::function<std::vector<pid_t>()>& hosts) {
    std::lock_guard<std::mutex> lock(mutex_);
    hosts_ = hosts();
    handler_ = nullptr;
}

size_t IoctlGate::liveHosts(pid_t self) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return runningHosts(hosts_, self);
}

bool IoctlGate::answerRemoved(UMockdevIoctlClient* client) {
    switch (umockdev_ioctl_client_get_request(client)) {
        case USBDEVFS_GET_CAPABILITIES:
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESET:
        case USBDEVFS_RESETEP:
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_SUBMITURB:
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
        case USBDEVFS_DISCARDURB:
            // Completed here with result -1 and errno ENODEV; a request outside the list is left
            // uncompleted and reported as false.
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return true;
        default: return false;
    }
}

}  // namespace emu
