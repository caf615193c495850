// The network link as a TCP peer on 127.0.0.1: greets each connection with
// "VID&PID&serial" (or a refusal on request), answers the three descriptor
// requests of discovery and relays the 52-byte-header requests of the
// command protocol to the emulated device. Writes the TLK.json that names it.
#ifndef KS_SIM_NETLINK_PEER_H
#define KS_SIM_NETLINK_PEER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "zod50/scanner_device.h"

namespace emu {

class NetlinkPeer {
public:
    explicit NetlinkPeer(std::shared_ptr<zod::ScannerDevice> device);
    ~NetlinkPeer();  // stops and joins the server thread
    NetlinkPeer(const NetlinkPeer&) = delete;
    NetlinkPeer& operator=(const NetlinkPeer&) = delete;

    // Listens on 127.0.0.1 at an ephemeral port and starts serving.
    bool start();
    void stop();
    uint16_t port() const { return port_; }

    // The greeting of later connections: empty for the identity
    // ("3f10&0150&serial"); "BUSY", "BUSY_...", "NODEVICE",
    // "HAVEREALDEVICEPLUGIN" or any other text as given.
    void setGreeting(const std::string& text);
    std::string identityGreeting() const;
    // TLK.json's DeviceType (1: 64 KiB bulk pieces); negative leaves it out.
    void setDeviceType(int type) { deviceType_ = type; }

    // Writes HOME/Documents/TLK/TLK.json naming this peer.
    bool writeTlkJson(const std::string& home) const;

    unsigned connectionsServed() const { return connections_.load(); }
    zod::ScannerDevice& device() { return *device_; }

private:
    void serve();
    void serveConnection(int fd);

    std::shared_ptr<zod::ScannerDevice> device_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string greeting_;
    int deviceType_ = -1;
    std::atomic<unsigned> connections_{0};
};

}  // namespace emu

#endif
