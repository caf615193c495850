// Opening and closing the connection to the companion service, and its
// greeting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "log/driver_log.h"
#include "netlink/netlink_greeting.h"
#include "netlink/netlink_settle.h"
#include "netlink/netlink_timings.h"
#include "netlink/tk_client_directlink.h"

namespace {
// Between tries of a connection the service turned away while settling.
constexpr int kSettleRetryMs = 20;
}  // namespace

CTKClient_DIRECTLINK::CTKClient_DIRECTLINK()
    : m_iSocket(-1),
      m_iGreetingStatus(NETLINK_GREETING_MISMATCH),
      m_wPeerPort(0),
      m_byBulkInEndpoint(0),
      m_byBulkOutEndpoint(0),
      m_byInterruptInEndpoint(0),
      m_dwSequence(0),
      m_dwBulkInPieceSize(0),
      m_dwStatusAsked(0),
      m_dwStatusLength(0)
{
}

CTKClient_DIRECTLINK::~CTKClient_DIRECTLINK()
{
    CloseSocket();
}

void CTKClient_DIRECTLINK::SetEndpointAddress(uint8_t bulkIn, uint8_t bulkOut, uint8_t interruptIn)
{
    m_byBulkInEndpoint = bulkIn;
    m_byBulkOutEndpoint = bulkOut;
    m_byInterruptInEndpoint = interruptIn;
}

bool CTKClient_DIRECTLINK::OpenSocket(int timeoutSeconds)
{
    m_iSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_iSocket < 0) {
        m_iSocket = -1;
        return false;
    }
    const int on = 1;
    if (setsockopt(m_iSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0)
        DbgPrintf(1, "setsockopt: SO_REUSEADDR: %s", std::strerror(errno));
    if (setsockopt(m_iSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) != 0)
        DbgPrintf(1, "setsockopt: TCP_NODELAY: %s", std::strerror(errno));
    if (setsockopt(m_iSocket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0)
        DbgPrintf(1, "setsockopt: SO_KEEPALIVE: %s", std::strerror(errno));
    if (timeoutSeconds != 0) {
        timeval tv = {timeoutSeconds, 0};
        if (setsockopt(m_iSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0)
            DbgPrintf(1, "setsockopt: SO_RCVTIMEO: %s", std::strerror(errno));
    }
    // Non-blocking for the life of the connection: every wait is a poll
    // with an end.
    const int flags = fcntl(m_iSocket, F_GETFL, 0);
    if (flags < 0 || fcntl(m_iSocket, F_SETFL, flags | O_NONBLOCK) != 0)
        std::fprintf(stderr, "fcntl O_NONBLOCK on failed\n");
    return true;
}

bool CTKClient_DIRECTLINK::StartConnect(const char* address, uint16_t port)
{
    sockaddr_in peer;
    std::memset(&peer, 0, sizeof(peer));
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (address == nullptr || inet_pton(AF_INET, address, &peer.sin_addr) != 1) {
        DbgPrintf(1, "connect error: %s", std::strerror(EINVAL));
        return false;
    }
    if (connect(m_iSocket, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) == 0 || errno == EINPROGRESS)
        return true;
    const int error = errno;
    DbgPrintf(1, "connect error: %s", std::strerror(error));
    errno = error;  // the caller tells a refusal from other failures
    return false;
}

bool CTKClient_DIRECTLINK::WaitFor(short events, int milliseconds)
{
    pollfd fd = {m_iSocket, events, 0};
    int rc;
    do {
        rc = poll(&fd, 1, milliseconds);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

int CTKClient_DIRECTLINK::ReceiveGreeting(uint16_t vid, uint16_t pid, const char* serial, bool* turnedAway)
{
    *turnedAway = false;
    if (!WaitFor(POLLIN, GetNetLinkTimings().greetingWaitMs)) {
        DbgPrintf(1, "timeout!!");
        return NETLINK_GREETING_MISMATCH;
    }
    char greeting[NETLINK_GREETING_MAX + 1] = {};
    const ssize_t n = recv(m_iSocket, greeting, NETLINK_GREETING_MAX, 0);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            DbgPrintf(1, "timeout");
        // Refused or closed at once: nobody listening yet, or a relay that
        // is still closing the last connection.
        *turnedAway = n == 0 || errno == ECONNREFUSED || errno == ECONNRESET;
        return NETLINK_GREETING_MISMATCH;
    }
    const int status = CheckNetLinkGreeting(greeting, static_cast<size_t>(n), vid, pid, serial);
    *turnedAway = status == NETLINK_GREETING_BUSY;
    return status;
}

bool CTKClient_DIRECTLINK::ConnectOnce(const char* address, uint16_t port, uint16_t vid, uint16_t pid,
                                       const char* serial, int timeoutSeconds, bool* turnedAway)
{
    CloseSocket();
    m_dwSequence = 0;
    m_dwStatusAsked = 0;
    *turnedAway = false;
    if (!OpenSocket(timeoutSeconds))
        return false;
    int status = NETLINK_GREETING_MISMATCH;
    if (StartConnect(address, port))
        status = ReceiveGreeting(vid, pid, serial, turnedAway);
    else
        *turnedAway = errno == ECONNREFUSED;
    m_iGreetingStatus = status;
    if (status == NETLINK_GREETING_PASS) {
        m_sPeerAddress = address;
        m_wPeerPort = port;
        return true;
    }
    DbgPrintf(1, "status = %d", status);
    CloseSocket();
    return false;
}

// The companion service relays one device to one host at a time and may
// still be settling after this process's last connection to it closed. In
// place of a fixed pause after every disconnect, a connection the service
// turns away at once (busy, refused, closed before the greeting) within the
// settle time after that close is tried again until the settle time has
// passed: a service that needs the time still gets it, and one that is
// ready costs no wait. Outside that time a busy service serves another
// host, and the scanner is busy at once, as a claimed USB scanner is. An
// identity that does not match, or a silent service, fails at once.
bool CTKClient_DIRECTLINK::Connect(const char* address, uint16_t port, uint16_t vid, uint16_t pid,
                                   const char* serial, int timeoutSeconds)
{
    const auto settleEnd = NetLinkSettleEnd(address, port, GetNetLinkTimings().disconnectPauseMs);
    for (;;) {
        bool turnedAway = false;
        if (ConnectOnce(address, port, vid, pid, serial, timeoutSeconds, &turnedAway))
            return true;
        if (!turnedAway || std::chrono::steady_clock::now() >= settleEnd)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleRetryMs));
    }
}

void CTKClient_DIRECTLINK::CloseSocket()
{
    if (m_iSocket == -1)
        return;
    if (shutdown(m_iSocket, SHUT_RDWR) != 0 && errno != ENOTCONN && errno != EINVAL)
        std::fprintf(stderr, "shutdown: %s\n", std::strerror(errno));
    if (close(m_iSocket) != 0)
        std::fprintf(stderr, "close: %s\n", std::strerror(errno));
    m_iSocket = -1;
}

void CTKClient_DIRECTLINK::Disconnect()
{
    const bool served = m_iSocket != -1 && m_iGreetingStatus == NETLINK_GREETING_PASS;
    CloseSocket();
    if (served)
        NoteNetLinkServedClose(m_sPeerAddress.c_str(), m_wPeerPort);
}
