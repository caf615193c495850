/*
 * Plays recorded exchanges over loopback TCP into a network peer and measures the time they take.
 * `NetworkReplay` starts the peer, connects a `BareClient`, runs the opening exchanges untimed and
 * then times the rest. Within the client, `Ask` queues a request, `Send` writes out all that is
 * queued, and `Reply` matches the answers to the requests in the order they were asked. A false
 * result from any of these ends the replay with an error text.
 */
#include "netlink_replay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "job_run.h"
#include "netlink/tk_io_types.h"
#include "netlink/usb_endpoint_walk.h"
#include "netlink/usbip_header.h"
#include "fronts/netlink_peer.h"
#include "zod50/zod50_usb_model.h"

namespace {

constexpr uint32_t kStatusLength = 3;
constexpr uint32_t kBlockLength = 12;

// A blocking socket that moves exact byte counts, and the requests of one
// send gathered in a kept buffer.
class BareClient {
public:
    BareClient(NetLinkEndpoints endpoints, uint32_t pieceSize) : m_endpoints(endpoints), m_pieceSize(pieceSize) {}
    ~BareClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The destructor closes the socket, so a copy would close the same descriptor twice.
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    bool Connect(uint16_t port, size_t greetingLength)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return false;
        // Without TCP_NODELAY the kernel may hold back a small request until earlier data is
        // acknowledged, and that delay would show up in the measured time.
        int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval limit{30, 0};  // no wait without an end, should the peer stall
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return false;
        // The greeting's content is not used, but it has to be read off the stream, or the first
        // reply header would be taken from its bytes.
        std::vector<uint8_t> greeting(greetingLength);
        return Receive(greeting.data(), greeting.size());
    }

    // One recorded exchange, transfer by transfer as the driver's link moves it.
    bool Exchange(const RecordedExchange& ex)
    {
        if (ex.inSize > 0)
            return CommandIn(ex);
        // With nothing to read in, the steps go one at a time: command, data if there is any, then
        // status, each answered before the next is sent.
        if (!Ask(TKIO_CONTROL_OUT, kBlockLength, ex.block.data()) || !Send() || !Reply(0, nullptr))
            return false;
        if (!ex.out.empty() &&
            (!Ask(TKIO_BULK_OUT, uint32_t(ex.out.size()), ex.out.data()) || !Send() || !Reply(0, nullptr)))
            return false;
        return Ask(TKIO_BULK_IN, kStatusLength, nullptr) && Send() && Reply(kStatusLength, m_status);
    }

private:
    bool CommandIn(const RecordedExchange& ex)
    {
        // Grows to the largest read so far and is never shrunk, so later exchanges seldom
        // allocate.
        if (m_in.size() < ex.inSize)
            m_in.resize(ex.inSize);
        Ask(TKIO_CONTROL_OUT, kBlockLength, ex.block.data());
        // With a piece size of 100, a read of 250 bytes queues pieces of 100, 100 and 50 behind
        // the command, and all four requests leave in the one `Send` below.
        for (uint32_t done = 0; done < ex.inSize; done += Piece(ex.inSize, done))
            Ask(TKIO_BULK_IN, Piece(ex.inSize, done), nullptr);
        if (!Send() || !Reply(0, nullptr))
            return false;
        for (uint32_t done = 0; done < ex.inSize;) {
            const uint32_t piece = Piece(ex.inSize, done);
            if (!ReplyHeader(piece))
                return false;
            // True only for the last piece. `Send` emptied the queue earlier, so the status
            // request goes out alone, before the data of that piece is read.
            if (done + piece == ex.inSize && !(Ask(TKIO_BULK_IN, kStatusLength, nullptr) && Send()))
                return false;
            if (!Receive(m_in.data() + done, piece))
                return false;
            done += piece;
        }
        return Reply(kStatusLength, m_status);
    }

    // `done` must not exceed `length`, as the unsigned difference would wrap; both loops stop when
    // the two are equal.
    uint32_t Piece(uint32_t length, uint32_t done) const { return std::min(m_pieceSize, length - done); }

    // Appends a request header, and the data that goes out with it.
    bool Ask(TKIOTYPE type, uint32_t length, const uint8_t* data)
    {
        usbip_header h;
        std::memset(&h, 0, sizeof h);
        h.command = USBIP_CMD_SUBMIT;
        // Numbers start at 1 and run on across exchanges, so a reply left over from an earlier
        // request does not match.
        h.seqnum = ++m_sequence;
        h.devid = TK_DEVICE_ID;
        h.flags = TK_FLAGS;
        h.length = length;
        std::memcpy(h.setup, TK_COMMAND_SETUP, sizeof h.setup);
        h.function = type == TKIO_CONTROL_OUT ? TK_FUNCTION_CONTROL_OUT : TK_FUNCTION_BULK;
        h.direction = type == TKIO_BULK_IN ? 1 : 0;
        h.ep = type == TKIO_CONTROL_OUT ? 0 : type == TKIO_BULK_IN ? m_endpoints.bulkIn : m_endpoints.bulkOut;
        const size_t at = m_wire.size();
        // The offset is kept rather than a pointer, because growing the vector may move its
        // storage.
        m_wire.resize(at + USBIP_HEADER_SIZE);
        PackUsbipHeader(h, m_wire.data() + at);
        // A bulk-in request passes null: its `length` is the number of bytes wanted back, and no
        // data follows the header.
        if (data != nullptr)
            m_wire.insert(m_wire.end(), data, data + length);
        m_asked.push_back(m_sequence);
        return true;
    }

    bool Send()
    {
        size_t done = 0;
        while (done < m_wire.size()) {
            // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error return instead of a SIGPIPE that would end the process.
            const ssize_t n = ::send(m_fd, m_wire.data() + done, m_wire.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        m_wire.clear();
        return true;
    }

    bool Receive(uint8_t* into, size_t length)
    {
        size_t done = 0;
        while (done < length) {
            // Even with MSG_WAITALL a call can return early with fewer bytes. Zero means the peer
            // closed the connection, and a negative result is an error, which includes the
            // 30-second limit running out.
            const ssize_t n = ::recv(m_fd, into + done, length - done, MSG_WAITALL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    // The next reply header: to the oldest request, with `length` bytes to follow.
    bool ReplyHeader(uint32_t length)
    {
        uint8_t wire[USBIP_HEADER_SIZE];
        usbip_header h;
        if (m_asked.empty() || !Receive(wire, sizeof wire) || !UnpackUsbipHeader(wire, &h))
            return false;
        const uint32_t sequence = m_asked.front();
        m_asked.erase(m_asked.begin());
        // A length other than the one asked for fails the exchange, since the following read
        // relies on it to find the next header.
        return h.command == USBIP_RET_SUBMIT && h.seqnum == sequence && h.length == length;
    }

    bool Reply(uint32_t length, uint8_t* into)
    {
        // With a length of 0 nothing is read after the header, so `into` may be null.
        return ReplyHeader(length) && (length == 0 || Receive(into, length));
    }

    int m_fd = -1;
    NetLinkEndpoints m_endpoints;
    uint32_t m_pieceSize;
    uint32_t m_sequence = 0;
    std::vector<uint8_t> m_wire;
    std::vector<uint32_t> m_asked;
    std::vector<uint8_t> m_in;
    uint8_t m_status[kStatusLength] = {};
};

// The endpoints the driver's discovery finds in the peer's configuration.
NetLinkEndpoints EndpointsOf(const std::shared_ptr<emu::zod::ScannerDevice>& device)
{
    const std::vector<uint8_t> all = emu::Zod50UsbModel(device).descriptors();
    // The device descriptor takes the first 18 bytes; the endpoint search gets only what follows
    // it.
    constexpr size_t kDeviceDescriptorLength = 18;
    if (all.size() <= kDeviceDescriptorLength)
        return NetLinkEndpoints{0, 0, 0};
    return FindScannerEndpoints(all.data() + kDeviceDescriptorLength, all.size() - kDeviceDescriptorLength);
}

}  // namespace

ReplayFigures NetworkReplay(std::shared_ptr<emu::zod::ScannerDevice> device,
                            const std::vector<RecordedExchange>& record, size_t timedFrom)
{
    ReplayFigures f;
    emu::NetlinkPeer peer(device);
    BareClient client(EndpointsOf(device), TK_PIECE_SIZE_LARGE);
    if (!peer.start() || !client.Connect(peer.port(), peer.identityGreeting().size())) {
        f.error = "network peer of the replay did not start";
        return f;
    }
    // The second bound covers a `timedFrom` beyond the end of the record; the timed loop then runs
    // no exchange.
    for (size_t i = 0; i < timedFrom && i < record.size(); ++i) {
        if (!client.Exchange(record[i])) {
            f.error = "network replay: opening exchange " + std::to_string(i) + " failed";
            return f;
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpuSeconds();
    for (size_t i = timedFrom; i < record.size(); ++i) {
        if (!client.Exchange(record[i])) {
            f.error = "network replay: exchange " + std::to_string(i) + " failed";
            // Leaves the loop rather than the function, so the figures up to the failure are still
            // filled in and the peer is stopped.
            break;
        }
        if (IsImageRead(record[i]))
            f.imageBytes += record[i].inSize;
        ++f.exchanges;
    }
    f.cpuSeconds = ProcessCpuSeconds() - c0;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peer.stop();
    return f;
}
