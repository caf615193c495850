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
#include <cstdio>
#include <cstring>

#include "log/driver_log.h"
#include "netlink/netlink_greeting.h"
#include "netlink/netlink_timings.h"
#include "netlink/tk_client_directlink.h"

CTKClient_DIRECTLINK::CTKClient_DIRECTLINK()
    : m_iSocket(-1),
      m_iGreetingStatus(NETLINK_GREETING_MISMATCH),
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
    DbgPrintf(1, "connect error: %s", std::strerror(errno));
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

int CTKClient_DIRECTLINK::ReceiveGreeting(uint16_t vid, uint16_t pid, const char* serial)
{
    if (!WaitFor(POLLIN, GetNetLinkTimings().greetingWaitMs)) {
        DbgPrintf(1, "timeout!!");
        return NETLINK_GREETING_MISMATCH;
    }
    char greeting[NETLINK_GREETING_MAX + 1] = {};
    const ssize_t n = recv(m_iSocket, greeting, NETLINK_GREETING_MAX, 0);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            DbgPrintf(1, "timeout");
        return NETLINK_GREETING_MISMATCH;
    }
    return CheckNetLinkGreeting(greeting, static_cast<size_t>(n), vid, pid, serial);
}

bool CTKClient_DIRECTLINK::Connect(const char* address, uint16_t port, uint16_t vid, uint16_t pid,
                                   const char* serial, int timeoutSeconds)
{
    CloseSocket();
    m_dwSequence = 0;
    m_dwStatusAsked = 0;
    if (!OpenSocket(timeoutSeconds))
        return false;
    int status = NETLINK_GREETING_MISMATCH;
    if (StartConnect(address, port))
        status = ReceiveGreeting(vid, pid, serial);
    m_iGreetingStatus = status;
    if (status == NETLINK_GREETING_PASS)
        return true;
    DbgPrintf(1, "status = %d", status);
    CloseSocket();
    return false;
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
    CloseSocket();
    const int pause = GetNetLinkTimings().disconnectPauseMs;
    if (pause > 0)
        usleep(static_cast<useconds_t>(pause) * 1000);
}
