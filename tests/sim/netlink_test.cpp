// The network-link front over TCP: greetings, the descriptors of discovery,
// command exchanges in 52-byte headers with bulk-in pieces, button reads
// and TLK.json.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "host_session.h"
#include "fronts/netlink_peer.h"
#include "fronts/usbip_header.h"

using namespace simtest;
using emu::UsbipHeader;
using emu::zod::Zod50Options;

namespace {

// The host's end of the link, one socket for one object. The greeting has to be read before the
// first request, or its bytes would be taken for the start of a reply header. Sequence numbers
// start at 1 and rise by one with each request, and the sizes in pieces pile up over exchanges
// until a test clears them.
class TcpHost {
public:
    explicit TcpHost(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // With a five-second receive time-out a silent peer makes recv fail, so the test reports a
        // failure instead of hanging.
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~TcpHost() { ::close(fd_); }
    bool connected() const { return connected_; }
    // Takes what a single recv brings, up to 126 bytes. A closed connection, an error and a
    // time-out all give the empty string.
    std::string greeting() {
        char buf[127] = {};
        ssize_t n = ::recv(fd_, buf, 126, 0);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
    // TCP may hand over a reply in fragments of any size, so this goes on until n bytes are there.
    // It returns false when the peer closes (recv gives 0) or on an error or time-out; n = 0
    // succeeds without touching the socket.
    bool recvAll(uint8_t* p, size_t n) {
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::recv(fd_, p + got, n - got, 0);
            if (r <= 0) return false;
            got += size_t(r);
        }
        return true;
    }
    // One request; returns the reply header and reads its data into `in`.
    bool request(uint16_t function, uint32_t direction, uint32_t endpoint, const uint8_t* out, uint32_t len,
                 std::vector<uint8_t>* in, UsbipHeader* reply, const std::array<uint8_t, 8>& setup = {}) {
        UsbipHeader h;
        h.command = UsbipHeader::kRequest;
        h.seqnum = ++seq_;
        h.devid = 1;
        h.direction = direction;
        h.endpoint = endpoint;
        h.function = function;
        h.flags = 2;
        h.length = len;
        h.setup = setup;
        auto wire = h.encode();
        if (::send(fd_, wire.data(), wire.size(), 0) != ssize_t(wire.size())) return false;
        // Outgoing data follows its header directly in the stream, before the reply is awaited.
        if (out && len && ::send(fd_, out, len, 0) != ssize_t(len)) return false;
        uint8_t back[52];
        if (!recvAll(back, 52)) return false;
        *reply = UsbipHeader::decode(back);
        // The vector gets the length the reply states, not the length asked for, so callers must
        // check its size. Without a vector for a direction 1 request, the data would stay in the
        // stream ahead of the next header.
        if (direction == 1 && in) {
            in->resize(reply->length);
            return recvAll(in->data(), in->size());
        }
        return true;
    }
    // A command exchange with bulk-in pieces of at most `piece` bytes.
    bool exchange(const uint8_t b[12], uint8_t* in, uint32_t n, const uint8_t* out, uint32_t m, uint8_t st[3],
                  uint32_t piece) {
        UsbipHeader r;
        // Bytes 0 and 1 are the vendor request 4 to the device, and 0x0C is the length of the
        // 12-byte block. The same setup goes along with the bulk requests of the exchange.
        std::array<uint8_t, 8> setup = {0x40, 0x04, 0, 0, 0, 0, 0x0C, 0};
        if (!request(0x17, 0, 0, b, 12, nullptr, &r, setup)) return false;
        // With n = 300000 and a piece of 131072 this asks for 131072, 131072 and 37856 bytes. A
        // piece of 0 would never advance; n = 0 goes straight on to the outgoing data or the
        // status.
        for (uint32_t got = 0; got < n;) {
            std::vector<uint8_t> data;
            uint32_t ask = std::min(piece, n - got);
            // A piece shorter than asked fails the whole exchange, which is also what keeps the
            // memcpy below within the data received.
            if (!request(0x09, 1, 1, nullptr, ask, &data, &r, setup) || data.size() != ask) return false;
            std::memcpy(in + got, data.data(), ask);
            got += ask;
            pieces.push_back(ask);
        }
        if (m && !request(0x09, 0, 2, out, m, nullptr, &r, setup)) return false;
        std::vector<uint8_t> status;
        if (!request(0x09, 1, 1, nullptr, 3, &status, &r, setup) || status.size() != 3) return false;
        // The status is the last request of an exchange, so a peer that echoes numbers leaves
        // lastSeq equal to seq() here.
        lastSeq = r.seqnum;
        std::memcpy(st, status.data(), 3);
        return true;
    }
    std::vector<uint32_t> pieces;
    uint32_t lastSeq = 0;
    uint32_t seq() const { return seq_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    uint32_t seq_ = 0;
};

// A started peer with its device. The device is declared first, so it exists before the peer is
// built on it and outlives the peer at the end; tests reach it directly to press buttons or read
// violations.
struct Peer {
    explicit Peer(Zod50Options o = {}) : device(std::make_shared<emu::zod::ScannerDevice>(o)), peer(device) {
        EXPECT_TRUE(peer.start());
    }
    std::shared_ptr<emu::zod::ScannerDevice> device;
    emu::NetlinkPeer peer;
};

TEST(SimNetlink, GreetsWithIdentityAndAnswersDescriptors) {
    Peer p;
    TcpHost host(p.peer.port());
    ASSERT_TRUE(host.connected());
    EXPECT_EQ(host.greeting(), "3f10&0150&ZOD50EMU0001");
    UsbipHeader r;
    std::vector<uint8_t> d;
    ASSERT_TRUE(host.request(0x0B, 1, 0, nullptr, 18, &d, &r, {0x80, 6, 0, 1, 0, 0, 18, 0}));
    EXPECT_EQ(r.command, 3u);
    EXPECT_EQ(r.seqnum, 1u);
    ASSERT_EQ(d.size(), 18u);
    EXPECT_EQ(d[8] | (d[9] << 8), 0x3F10);
    // The configuration is fetched in two steps: its 9-byte header gives the total length in bytes
    // 2 and 3, low byte first, and the second request asks for exactly that much.
    ASSERT_TRUE(host.request(0x0B, 1, 0, nullptr, 9, &d, &r, {0x80, 6, 0, 2, 0, 0, 9, 0}));
    uint16_t total = uint16_t(d[2] | (d[3] << 8));
    ASSERT_TRUE(host.request(0x0B, 1, 0, nullptr, total, &d, &r,
                             {0x80, 6, 0, 2, 0, 0, uint8_t(total), uint8_t(total >> 8)}));
    EXPECT_EQ(r.length, total);
    // The interface descriptor follows the 9-byte configuration header, and its class is at offset
    // 5.
    EXPECT_EQ(d[9 + 5], 0xFF);  // vendor-class scanner interface
}

TEST(SimNetlink, RefusalGreetingsOnRequest) {
    for (const char* g : {"BUSY", "BUSY_scanning", "NODEVICE", "HAVEREALDEVICEPLUGIN"}) {
        Peer p;
        // The peer is already running, but the greeting has to be set before the host connects.
        p.peer.setGreeting(g);
        TcpHost host(p.peer.port());
        EXPECT_EQ(host.greeting(), g);
    }
}

TEST(SimNetlink, SecondHostMeanwhileIsToldBusy) {
    Peer p;
    TcpHost first(p.peer.port());
    // Reading the first greeting before the second connect makes sure that the first host is being
    // served by then. Its socket stays open until the test ends, which keeps the peer busy.
    EXPECT_EQ(first.greeting(), "3f10&0150&ZOD50EMU0001");
    TcpHost second(p.peer.port());
    EXPECT_EQ(second.greeting(), "BUSY");
}

TEST(SimNetlink, CommandExchangeWithPiecesAndPage) {
    Peer p;
    TcpHost host(p.peer.port());
    host.greeting();
    // HostSession knows nothing of the network; the lambda is its whole link and fixes the piece
    // size at 131072.
    HostSession h(
        [&](const uint8_t b[12], uint8_t* in, uint32_t n, const uint8_t* out, uint32_t m, uint8_t st[3]) {
            return host.exchange(b, in, n, out, m, st, 131072);
        },
        0x4B53);
    std::vector<uint8_t> d;
    ASSERT_TRUE(h.inquiry(&d).good());
    EXPECT_EQ(d.size(), 178u);
    EXPECT_EQ(host.lastSeq, host.seq());  // replies echo the sequence number
    WindowSpec w;
    w.length = 900;
    ASSERT_TRUE(h.reserve(2).good());
    ASSERT_TRUE(h.setWindow(w).good());
    ASSERT_TRUE(h.reserve(0).good());
    // Drops the pieces of the inquiry, so that index 0 below is the first piece of the page.
    host.pieces.clear();
    Page page;
    h.readPage(300000, &page);
    EXPECT_EQ(page.endAscq, 0x8004);
    EXPECT_EQ(page.bytes.size(), size_t(824) * 300 * 3);
    ASSERT_GE(host.pieces.size(), 3u);
    EXPECT_EQ(host.pieces[0], 131072u);
    EXPECT_EQ(host.pieces[1], 131072u);
    EXPECT_EQ(host.pieces[2], 37856u);
    EXPECT_TRUE(p.device->violations().empty());
}

TEST(SimNetlink, BareBulkInReadsTheButtons) {
    Peer p;
    TcpHost host(p.peer.port());
    host.greeting();
    p.device->pressButton(4, 2);
    UsbipHeader r;
    std::vector<uint8_t> d;
    // No command block came before and the setup is all zero, which is what sets this read apart
    // from those of an exchange. The button must be pressed first.
    ASSERT_TRUE(host.request(0x09, 1, 1, nullptr, 20, &d, &r));
    ASSERT_EQ(d.size(), 20u);
    EXPECT_EQ(d[4], 1);
    EXPECT_EQ(d[5], 4);
    EXPECT_EQ(d[10], 2);
}

TEST(SimNetlink, DisconnectFaultClosesTheConnection) {
    Zod50Options o;
    o.faults.disconnectAfterTransfers = 2;
    Peer p(o);
    TcpHost host(p.peer.port());
    host.greeting();
    uint8_t st[3];
    uint8_t block[12] = {0xE6, 0x4B, 0x53};
    // An exchange without data is two transfers, the block and the status, so a limit of 2 is used
    // up by the first. The check asks that the two exchanges do not both succeed.
    EXPECT_FALSE(host.exchange(block, nullptr, 0, nullptr, 0, st, 65536) &&
                 host.exchange(block, nullptr, 0, nullptr, 0, st, 65536));
}

TEST(SimNetlink, WritesTlkJson) {
    Peer p;
    p.peer.setDeviceType(1);
    // The process id in the name keeps test runs at the same time out of each other's directory.
    std::string home = std::string(::testing::TempDir()) + "/tlkhome-" + std::to_string(::getpid());
    ::mkdir(home.c_str(), 0700);
    // Just the home directory is made above; the Documents/TLK path below it is left to this call.
    // The port in the file is the one the running peer listens on, so the peer must have been
    // started.
    ASSERT_TRUE(p.peer.writeTlkJson(home));
    std::ifstream f(home + "/Documents/TLK/TLK.json");
    std::stringstream text;
    text << f.rdbuf();
    std::string s = text.str();
    EXPECT_NE(s.find("\"SerialNo\" : \"ZOD50EMU0001\""), std::string::npos) << s;
    EXPECT_NE(s.find("\"VID\" : \"0x3F10\""), std::string::npos);
    EXPECT_NE(s.find("\"ScSiPort\" : \"" + std::to_string(p.peer.port()) + "\""), std::string::npos);
    EXPECT_NE(s.find("\"DeviceType\" : \"1\""), std::string::npos);
    EXPECT_EQ(s.find('\t'), std::string::npos);
    EXPECT_EQ(s.find('\r'), std::string::npos);
}

}  // namespace
