// Fuzz target: whole network-link sessions. A peer on the loopback greets as
// the scanner does, then answers each request the driver's client sends
// with a reply whose sequence number, command, length, status words and
// data come from the input (or from the request, as a well-behaved peer
// sends them), so that the client's checks of every reply and the data
// behind it are reached. The first bytes of the input pick the transfers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "netlink/tk_client_directlink.h"
#include "netlink/usbip_header.h"

namespace {

// A cursor over the fuzzer's bytes, which it does not own. Reading past the end yields zeros
// instead of failing, so a reply begun with the last bytes can still be completed.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Builds the value high byte first. With only 0x12 and 0x34 left, take(4) gives 0x12340000.
    uint32_t take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | (at_ < size_ ? data_[at_++] : 0);
        return v;
    }
    bool empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Bounds the buffers when a reply length from the input runs to gigabytes. The largest request
// made below, 65636 bytes, still fits.
constexpr uint32_t kMaxPayload = 1 << 17;
const char kGreeting[] = "3F10&0150&ZOD50EMU0001";

// One recv may return only part of the data, so it loops until n bytes are in. False means an
// error or a closed connection.
bool ReadAll(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

void SendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // Without MSG_NOSIGNAL, writing to a link the client has already dropped would raise
        // SIGPIPE and end the whole fuzzing process.
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void Answer(int fd, Input& in) {
    SendAll(fd, reinterpret_cast<const uint8_t*>(kGreeting), sizeof kGreeting - 1);
    uint8_t wire[USBIP_HEADER_SIZE];
    std::vector<uint8_t> data;
    while (!in.empty() && ReadAll(fd, wire, sizeof wire)) {
        usbip_header request;
        if (!UnpackUsbipHeader(wire, &request)) return;
        // Outgoing data must be read before replying, or its bytes would be taken for the next
        // request header.
        if (request.direction == 0 && request.length > 0) {
            data.resize(std::min(request.length, kMaxPayload));
            if (!ReadAll(fd, data.data(), data.size())) return;
        }
        const uint32_t control = in.take(1);
        // Starting from the request makes a zero control byte an honest reply. Bit 0 replaces the
        // sequence number, bit 1 the length, bit 2 the command and bit 3 the status words.
        usbip_header reply = request;
        reply.command = (control & 4) ? in.take(4) % 4 : USBIP_RET_SUBMIT;
        if (control & 1) reply.seqnum = in.take(4);
        if (control & 2) reply.length = in.take(4);
        if (control & 8)
            for (uint32_t& word : reply.extra) word = in.take(4);
        if (!PackUsbipHeader(reply, wire)) return;
        SendAll(fd, wire, sizeof wire);
        if (request.direction == 1) {
            // The data follows the length in the reply, not in the request. Above the cap the
            // header announces more than is sent.
            data.assign(std::min(reply.length, kMaxPayload), 0);
            for (uint8_t& b : data) b = static_cast<uint8_t>(in.take(1));
            SendAll(fd, data.data(), data.size());
        }
    }
}

int Listener(uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The address holds port 0, so bind picks a free port and getsockname reads back which one.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    *port = ntohs(a.sin_port);
    return fd;
}

// The low three bits of op choose the transfer and the next two the size. For 0x1D they give 5 and
// 3: a command with 65636 bytes of data and a 3-byte status.
void Transfer(CTKClient_DIRECTLINK& client, uint8_t op) {
    // The last size is 100 bytes over the bulk-in piece size set below, so it needs more than one
    // piece.
    static const uint32_t kSizes[4] = {0, 3, 512, (1u << 16) + 100};
    const uint32_t size = kSizes[(op >> 3) & 3];
    // The descriptor reads take 18 and 32 bytes whatever the size is, hence the minimum of 64.
    std::vector<uint8_t> buffer(std::max<uint32_t>(size, 64));
    uint8_t block[12] = {0x28};
    switch (op & 7) {
        case 0: client.GetDescriptor(1, 18, buffer.data()); break;
        case 1: client.GetDescriptor(2, 32, buffer.data()); break;
        case 2: client.Io(TKIO_CONTROL_OUT, block, sizeof block); break;
        case 3: client.Io(TKIO_BULK_IN, buffer.data(), size); break;
        case 4: client.Io(TKIO_BULK_OUT, buffer.data(), size); break;
        default: {
            uint8_t status[3];
            if (client.CommandIn(block, sizeof block, buffer.data(), size, (op & 1) ? 3 : 0) && client.StatusAsked())
                client.TakeStatus(status, sizeof status);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint16_t port = 0;
    // The listener is created once and shared by all runs in the process.
    static const int listener = Listener(&port);
    if (listener < 0 || size < 1) return 0;
    const size_t ops = 1 + data[0] % 4;
    if (size < 1 + ops) return 0;
    // Byte 0 gives one to four operations, the next bytes are the operations and the rest feeds
    // the replies. With data[0] = 6 there are three, and the replies start at byte 4.
    Input in(data + 1 + ops, size - 1 - ops);
    std::thread peer([&] {
        // The client may fail before it connects: the peer does not wait for it.
        pollfd p = {listener, POLLIN, 0};
        if (::poll(&p, 1, 3000) != 1) return;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        Answer(fd, in);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    });
    {
        CTKClient_DIRECTLINK client;
        client.SetEndpointAddress(0x81, 0x02, 0x83);
        client.SetBulkInPieceSize(1 << 16);
        if (client.Connect("127.0.0.1", port, 0x3F10, 0x0150, "ZOD50EMU0001", 3))
            for (size_t i = 0; i < ops; ++i) Transfer(client, data[1 + i]);
        // The peer may be blocked in recv, so the link has to be closed before the join below.
        client.Disconnect();
    }
    peer.join();
    return 0;
}
