#include "fronts/netlink_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "zod50/sim_settings.h"
#include "fronts/tlk_json_writer.h"
#include "fronts/usbip_header.h"
#include "zod50/zod50_usb_model.h"

namespace emu {
namespace {

// The host gives up after 30 s without data; an idle connection is dropped later.
constexpr int kIdleTimeoutMs = 120000;
// Data-out and data-in pieces move through one buffer of this size.
constexpr size_t kPieceBuffer = 1u << 20;
constexpr size_t kSendRoom = 1u << 20;

bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// A greeting the host refuses: the device is not offered on this connection.
bool isRefusal(const std::string& g) {
    std::string upper = g;
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper == "BUSY" || startsWithNoCase(g, "BUSY_") || upper == "HAVEREALDEVICEPLUGIN" || upper == "NODEVICE";
}

// The relay serves one host at a time, as one USB device can: a second
// connection meanwhile is told the device is busy.
void turnAway(int listenFd) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    static const char kBusy[] = "BUSY";
    (void)!::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
    ::close(fd);
}

class Connection {
public:
    Connection(int fd, int wakeFd, int listenFd) : fd_(fd), wakeFd_(wakeFd), listenFd_(listenFd) {}

    // Waits for readable data; false on stop, time-out or a closed peer.
    bool waitReadable() {
        for (;;) {
            pollfd fds[3] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
            int r = ::poll(fds, 3, kIdleTimeoutMs);
            if (r <= 0 || (fds[1].revents & POLLIN)) return false;
            // This connection first: when the host has just closed it and
            // connects again, the new connection is the next one served,
            // not one turned away as busy.
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return true;
            if (fds[2].revents & POLLIN) turnAway(listenFd_);
        }
    }
    // Bytes already waiting are taken without a poll: a host that sends its
    // requests together leaves the next one in the socket.
    bool readAll(uint8_t* buf, size_t len) {
        size_t got = 0;
        while (got < len) {
            ssize_t n = ::recv(fd_, buf + got, len - got, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!waitReadable()) return false;
                n = ::recv(fd_, buf + got, len - got, 0);
            }
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += size_t(n);
        }
        return true;
    }
    // True when the host has already sent its next request.
    bool requestWaiting() const {
        uint8_t byte;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
    }
    // A reply followed at once by another (the host asked for several
    // together) is held back with MSG_MORE, so that small replies travel in
    // one segment with the next instead of waking the host on their own.
    bool writeAll(const uint8_t* a, size_t alen, const uint8_t* b = nullptr, size_t blen = 0) {
        const int flags = MSG_NOSIGNAL | (requestWaiting() ? MSG_MORE : 0);
        iovec iov[2] = {{const_cast<uint8_t*>(a), alen}, {const_cast<uint8_t*>(b), blen}};
        int count = b && blen ? 2 : 1;
        while (count > 0) {
            msghdr msg{};
            msg.msg_iov = iov;
            msg.msg_iovlen = size_t(count);
            ssize_t n = ::sendmsg(fd_, &msg, flags);
            if (n <= 0) return false;
            size_t left = size_t(n);
            for (int i = 0; i < 2 && left > 0; ++i) {
                size_t take = std::min(left, iov[i].iov_len);
                iov[i].iov_base = static_cast<uint8_t*>(iov[i].iov_base) + take;
                iov[i].iov_len -= take;
                left -= take;
            }
            while (count > 0 && iov[0].iov_len == 0) {
                iov[0] = iov[1];
                iov[1] = {nullptr, 0};
                --count;
            }
        }
        return true;
    }

private:
    int fd_, wakeFd_, listenFd_;
};

UsbipHeader replyTo(const UsbipHeader& request, uint32_t length) {
    UsbipHeader r;
    r.command = UsbipHeader::kReply;
    r.seqnum = request.seqnum;
    r.devid = request.devid;
    r.direction = request.direction;
    r.endpoint = request.endpoint;
    r.length = length;
    return r;
}

}  // namespace

NetlinkPeer::NetlinkPeer(std::shared_ptr<zod::ScannerDevice> device) : device_(std::move(device)) {}

NetlinkPeer::~NetlinkPeer() { stop(); }

bool NetlinkPeer::start() {
    if (listenFd_ >= 0) return true;
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) return false;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from outside this machine
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "netlink_peer");
        serve();
    });
    return true;
}

void NetlinkPeer::stop() {
    if (listenFd_ < 0) return;
    char wake = 1;
    (void)!::write(wakePipe_[1], &wake, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
}

void NetlinkPeer::setGreeting(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    greeting_ = text;
}

std::string NetlinkPeer::identityGreeting() const {
    char text[96];
    std::snprintf(text, sizeof text, "%04x&%04x&%s", settings::kVendorId, settings::kProductZod50,
                  device_->options().serial.c_str());
    return text;
}

bool NetlinkPeer::writeTlkJson(const std::string& home) const {
    TlkDescription d;
    d.vendorName = settings::kManufacturer;
    d.productName = settings::kZod50Product;
    d.serial = device_->options().serial;
    d.vid = settings::kVendorId;
    d.pid = settings::kProductZod50;
    d.port = port_;
    d.deviceType = deviceType_;
    return writeTlkJsonFile(home, d);
}

void NetlinkPeer::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Room for a whole chunk of replies, so that sending one does not
        // stop at every few segments until the host has read the last.
        int room = int(kSendRoom);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        ++connections_;
        serveConnection(fd);
        ::close(fd);
    }
}

void NetlinkPeer::serveConnection(int fd) {
    Connection link(fd, wakePipe_[0], listenFd_);
    std::string greeting;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        greeting = greeting_.empty() ? identityGreeting() : greeting_;
    }
    if (!link.writeAll(reinterpret_cast<const uint8_t*>(greeting.data()), greeting.size())) return;
    if (isRefusal(greeting)) {
        uint8_t drain[64];
        while (link.waitReadable() && ::recv(fd, drain, sizeof drain, 0) > 0) {
        }
        return;
    }
    device_->sessionStarted();
    std::vector<uint8_t> buffer(kPieceBuffer);
    const auto descriptors = Zod50UsbModel(device_).descriptors();
    uint8_t wire[UsbipHeader::kSize];
    while (link.readAll(wire, sizeof wire)) {
        UsbipHeader req = UsbipHeader::decode(wire);
        if (req.command != UsbipHeader::kRequest) {
            device_->noteViolation("network request with command " + std::to_string(req.command));
            return;
        }
        if (!device_->countTransfer()) return;  // the device vanished: the connection drops
        if (unsigned delay = device_->transferDelayMs()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (req.function == UsbipHeader::kGetDescriptor) {
            // Device (type 1) or configuration (type 2) descriptor, as long as asked.
            uint8_t type = req.setup[3];
            std::vector<uint8_t> d;
            if (type == 1) d.assign(descriptors.begin(), descriptors.begin() + 18);
            if (type == 2) d.assign(descriptors.begin() + 18, descriptors.end());
            if (req.length > buffer.size()) return;
            d.resize(req.length, 0);
            auto reply = replyTo(req, req.length).encode();
            if (!link.writeAll(reply.data(), reply.size(), d.data(), d.size())) return;
            continue;
        }
        if (req.function == UsbipHeader::kControlOut) {
            if (req.length != 12) {
                device_->noteViolation("command transfer of " + std::to_string(req.length) + " bytes");
                return;
            }
            uint8_t block[12];
            if (!link.readAll(block, 12)) return;
            device_->command(block, 12);
            auto reply = replyTo(req, 0).encode();
            if (!link.writeAll(reply.data(), reply.size())) return;
            continue;
        }
        if (req.function != UsbipHeader::kBulk) {
            device_->noteViolation("network request with function " + std::to_string(req.function));
            return;
        }
        if (req.direction == 0) {
            // Data out: taken piece by piece, as it arrives.
            uint64_t left = req.length;
            bool expected = device_->exchangeOpen() && device_->currentPhase() == zod::DataPhase::Out;
            if (!expected) device_->noteViolation("bulk out outside a data-out phase");
            while (left > 0) {
                size_t n = size_t(std::min<uint64_t>(left, buffer.size()));
                if (!link.readAll(buffer.data(), n)) return;
                if (expected) device_->dataOut(buffer.data(), n);
                left -= n;
            }
            auto reply = replyTo(req, 0).encode();
            if (!link.writeAll(reply.data(), reply.size())) return;
            continue;
        }
        // Bulk in: data of the open exchange, its status, or a bare button read.
        if (req.length > buffer.size()) {
            device_->noteViolation("bulk-in piece of " + std::to_string(req.length) + " bytes");
            return;
        }
        size_t n = req.length;
        if (!device_->exchangeOpen() || device_->currentPhase() != zod::DataPhase::In ||
            device_->dataRemaining() < n)
            std::fill(buffer.begin(), buffer.begin() + long(n), 0);
        if (!device_->exchangeOpen()) {
            auto block = device_->takeButtonBlock();
            std::copy_n(block.begin(), std::min<size_t>(n, block.size()), buffer.begin());
        } else if (device_->currentPhase() == zod::DataPhase::In && device_->dataRemaining() > 0) {
            size_t got = device_->dataIn(buffer.data(), n);
            if (got < n) device_->noteViolation("bulk-in piece larger than the data left");
        } else if (n == 3) {
            auto st = device_->status();
            std::copy(st.begin(), st.end(), buffer.begin());
        } else {
            device_->noteViolation("bulk-in of " + std::to_string(n) + " bytes where the status was due");
        }
        auto reply = replyTo(req, uint32_t(n)).encode();
        if (!link.writeAll(reply.data(), reply.size(), buffer.data(), n)) return;
    }
}

}  // namespace emu
