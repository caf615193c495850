// Shared set-up of the network-link tests: a private HOME with TLK.json,
// the control ID, short waits, and the record a discovery would produce.
#ifndef KS_TESTS_NETLINK_TEST_SUPPORT_H
#define KS_TESTS_NETLINK_TEST_SUPPORT_H

#include <cstdint>
#include <string>

#include "netlink/netlink_timings.h"
#include "transport/ks_device_information.h"

namespace nltest {

constexpr uint16_t kCtrlId = 0x4B53;
constexpr uint16_t kVid = 0x3F10;
constexpr uint16_t kPid = 0x0150;
constexpr const char* kSerial = "SER1";

// A fresh folder used as HOME while the object lives; the old HOME comes back after.
class TestHome {
public:
    TestHome();
    ~TestHome();
    const std::string& Path() const { return path_; }
    // Writes Documents/TLK/TLK.json with this text.
    void WriteTlkJson(const std::string& text) const;
    void RemoveTlkJson() const;

private:
    std::string path_;
    std::string oldHome_;
    bool hadHome_ = false;
};

// The text of a TLK.json, one key per line; `deviceType` < 0 leaves the key out.
std::string TlkJson(uint16_t port, const std::string& serial = kSerial, int deviceType = -1);

KsDrvDeviceInformation PeerRecord(uint16_t port, uint32_t pieceSize = 131072);

// Timings for tests against scripted peers: no pause after disconnects.
NetLinkTimings QuickTimings();

}  // namespace nltest

#endif
