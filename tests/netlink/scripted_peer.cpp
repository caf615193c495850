/*
 * Runs a TCP listener on loopback whose own thread takes connections one after another and hands
 * each to the matching script. A script talks through PeerConnection, which moves exact byte
 * counts and 52-byte headers over the socket; ServeExchange builds a whole command, data and
 * status round on top of it. The test thread learns the port after construction and should join
 * before judging results. Notes and the connection counter are shared between both threads, under
 * a mutex and an atomic.
 */
#include "scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace nltest {
namespace {

constexpr int kPeerWaitMs = 10000;

// Big-endian: 0x01020304 goes out as 01 02 03 04.
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t Get32(const uint8_t* p)
{
    // The casts come before the shifts because a top byte of 0x80 or more would not fit a signed
    // int once shifted by 24.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool WaitReadable(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    // A hang-up or socket error also counts as readable, so the call that follows reports it; a
    // timeout gives 0 and a poll failure -1, both false.
    return ::poll(&p, 1, kPeerWaitMs) > 0;
}

}  // namespace

std::array<uint8_t, 52> EncodeHeader(const WireHeader& h)
{
    // Bytes 32 to 43 have no field in WireHeader: they go out as zero here and DecodeHeader skips
    // them.
    std::array<uint8_t, 52> w{};
    Put32(&w[0], h.command);
    Put32(&w[4], h.seqnum);
    Put32(&w[8], h.devid);
    Put32(&w[12], h.direction);
    Put32(&w[16], h.ep);
    w[20] = uint8_t(h.function >> 8);
    w[21] = uint8_t(h.function);
    // Copied raw, without a byte swap, so the two bytes survive decoding and encoding unchanged.
    std::memcpy(&w[22], &h.reserved, 2);
    Put32(&w[24], h.flags);
    Put32(&w[28], h.length);
    std::copy(h.setup.begin(), h.setup.end(), w.begin() + 44);
    return w;
}

WireHeader DecodeHeader(const uint8_t* w)
{
    WireHeader h;
    h.command = Get32(w);
    h.seqnum = Get32(w + 4);
    h.devid = Get32(w + 8);
    h.direction = Get32(w + 12);
    h.ep = Get32(w + 16);
    h.function = uint16_t((w[20] << 8) | w[21]);
    std::memcpy(&h.reserved, w + 22, 2);
    h.flags = Get32(w + 24);
    h.length = Get32(w + 28);
    std::copy(w + 44, w + 52, h.setup.begin());
    return h;
}

bool PeerConnection::Send(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return instead of a SIGPIPE that would end the test
        // process.
        ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool PeerConnection::Receive(void* data, size_t size)
{
    uint8_t* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        // The wait starts afresh before each recv, so the limit applies to each gap between
        // arriving bytes.
        if (!WaitReadable(fd_))
            return false;
        ssize_t n = ::recv(fd_, p, size, 0);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool PeerConnection::ReadRequest(WireHeader* request)
{
    uint8_t wire[52];
    if (!Receive(wire, sizeof wire))
        return false;
    *request = DecodeHeader(wire);
    return true;
}

// length is only what the header announces and dataSize is what follows it, so a script can make
// the two disagree.
bool PeerConnection::Reply(uint32_t seqnum, uint32_t length, const void* data, size_t dataSize)
{
    WireHeader r;
    r.command = 3;
    r.seqnum = seqnum;
    r.length = length;
    auto wire = EncodeHeader(r);
    return Send(wire.data(), wire.size()) && (dataSize == 0 || Send(data, dataSize));
}

bool PeerConnection::WaitForClose()
{
    uint8_t drain[256];
    for (;;) {
        if (!WaitReadable(fd_))
            return false;
        ssize_t n = ::recv(fd_, drain, sizeof drain, 0);
        // A reset counts as a close too, since a host that closes with unread data may send one
        // instead of an orderly end.
        if (n <= 0)
            return n == 0 || errno == ECONNRESET;
    }
}

ScriptedPeer::ScriptedPeer(std::vector<Script> scripts) : scripts_(std::move(scripts))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 8) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    port_ = ntohs(a.sin_port);
    // Started last, with the socket listening and all members constructed. After a failed setup
    // there is no thread and port_ remains 0.
    thread_ = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer()
{
    // Serve uses listenFd_, so the thread must end before the descriptor is closed.
    Join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

void ScriptedPeer::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void ScriptedPeer::Serve()
{
    for (size_t i = 0; i < scripts_.size(); ++i) {
        if (!WaitReadable(listenFd_))
            return;  // the host never came: the test will see the missing connection
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        ++connections_;
        // PeerConnection does not own fd; Serve closes it once the script returns.
        PeerConnection c(fd);
        scripts_[i](c);
        ::close(fd);
    }
}

bool ScriptedPeer::ConnectionPending() const
{
    pollfd p = {listenFd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void ScriptedPeer::Note(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(text);
}

std::vector<std::string> ScriptedPeer::Notes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
}

std::string IdentityGreeting(uint16_t vid, uint16_t pid, const std::string& serial)
{
    char text[160];
    // The ids are zero-padded, so 0x4b5 becomes 04b5. The prefix takes 10 characters, and a serial
    // beyond 149 is cut off.
    std::snprintf(text, sizeof text, "%04x&%04x&%s", vid, pid, serial.c_str());
    return text;
}

ExchangeSeen ServeExchange(PeerConnection& c, const std::vector<uint8_t>& in, uint16_t ctrlId, uint8_t status)
{
    ExchangeSeen seen;
    WireHeader h;
    // The block is read only after the header checks pass. Any early return leaves ok false and
    // keeps what was gathered so far.
    if (!c.ReadRequest(&h) || h.function != 0x17 || h.length != 12 || !c.Receive(seen.block.data(), 12))
        return seen;
    seen.seqnums.push_back(h.seqnum);
    if (!c.Reply(h.seqnum, 0))
        return seen;
    size_t sent = 0;
    while (sent < in.size()) {
        // With 10 bytes in `in`, requests for 6 and then 4 give pieces {6, 4}; a second request
        // for 5 ends the exchange. A zero length is refused because it would never advance sent.
        if (!c.ReadRequest(&h) || h.direction != 1 || h.length == 0 || h.length > in.size() - sent)
            return seen;
        seen.pieces.push_back(h.length);
        seen.seqnums.push_back(h.seqnum);
        if (!c.Reply(h.seqnum, h.length, in.data() + sent, h.length))
            return seen;
        sent += h.length;
    }
    if (!c.ReadRequest(&h) || h.direction != 1 || h.length != 3)
        return seen;
    seen.seqnums.push_back(h.seqnum);
    // High byte of the id first: ctrlId 0x0102 with status 0 is sent as 01 02 00.
    const uint8_t st[3] = {uint8_t(ctrlId >> 8), uint8_t(ctrlId), status};
    seen.ok = c.Reply(h.seqnum, 3, st, 3);
    return seen;
}

}  // namespace nltest
