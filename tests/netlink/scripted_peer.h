// A network-link peer on 127.0.0.1 whose every move a test writes down:
// one script per connection, run on a thread of its own. It misbehaves on
// request (wrong sequence numbers, wrong lengths, closing mid-transfer,
// silence) where the emulated scanner would not. Its header coding is its
// own, written from the wire layout, not the driver's.
#ifndef KS_TESTS_NETLINK_SCRIPTED_PEER_H
#define KS_TESTS_NETLINK_SCRIPTED_PEER_H

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nltest {

struct WireHeader {
    uint32_t command = 0, seqnum = 0, devid = 0, direction = 0, ep = 0;
    uint16_t function = 0, reserved = 0;
    uint32_t flags = 0, length = 0;
    std::array<uint8_t, 8> setup{};
};

std::array<uint8_t, 52> EncodeHeader(const WireHeader& h);
WireHeader DecodeHeader(const uint8_t* wire);

class PeerConnection {
public:
    explicit PeerConnection(int fd) : fd_(fd) {}
    bool Send(const void* data, size_t size);
    bool SendText(const std::string& text) { return Send(text.data(), text.size()); }
    // Exactly `size` bytes within the peer's own bound (10 s); false on EOF.
    bool Receive(void* data, size_t size);
    bool ReadRequest(WireHeader* request);
    // A reply header {3, seqnum, length} followed by `data`.
    bool Reply(uint32_t seqnum, uint32_t length, const void* data = nullptr, size_t dataSize = 0);
    // Waits until the host closes; true when it did.
    bool WaitForClose();

private:
    int fd_;
};

class ScriptedPeer {
public:
    using Script = std::function<void(PeerConnection&)>;
    // Connection i runs scripts[i]; connections beyond the list are closed at once.
    explicit ScriptedPeer(std::vector<Script> scripts);
    ~ScriptedPeer();
    uint16_t Port() const { return port_; }
    // Waits (bounded) until every script has finished.
    void Join();
    unsigned Connections() const { return connections_.load(); }
    // True when a host connected that no script has taken (call after Join).
    bool ConnectionPending() const;
    // Notes a script can leave for the test thread.
    void Note(const std::string& text);
    std::vector<std::string> Notes() const;

private:
    void Serve();
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::vector<Script> scripts_;
    std::thread thread_;
    std::atomic<unsigned> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> notes_;
};

// Standard pieces of a conversation.
std::string IdentityGreeting(uint16_t vid, uint16_t pid, const std::string& serial);
// Serves one command exchange: the 12-byte block, then `in` as the data-in
// phase (split as the host asks), then the status {ctrl, status}.
// Returns the block and the bulk-in piece sizes the host asked for.
struct ExchangeSeen {
    bool ok = false;
    std::array<uint8_t, 12> block{};
    std::vector<uint32_t> pieces;
    std::vector<uint32_t> seqnums;
};
ExchangeSeen ServeExchange(PeerConnection& c, const std::vector<uint8_t>& in, uint16_t ctrlId, uint8_t status = 0);

}  // namespace nltest

#endif
