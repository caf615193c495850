// Moving exact byte counts over the non-blocking socket, each wait bounded.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "log/driver_log.h"
#include "netlink/netlink_timings.h"
#include "netlink/tk_client_directlink.h"

// Gives either `size` or -1, never a short count. After -1 some bytes may already have been taken
// off the stream, so the position within the exchange is lost. Size 0 succeeds even without a
// socket.
ssize_t CTKClient_DIRECTLINK::SyncRead(uint8_t* buffer, size_t size)
{
    if (size == 0)
        return 0;
    if (m_iSocket == -1)
        return -1;
    size_t done = 0;
    // True from a successful wait until data arrives. If recv still has nothing after such a wait,
    // the read fails instead of looping. Received data clears it, so the time limit applies to
    // each gap and not to the whole transfer.
    bool waited = false;
    while (done < size) {
        const ssize_t n = recv(m_iSocket, buffer + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            waited = false;
            continue;
        }
        if (n == 0) {
            DbgPrintf(1, " peer closed the connection");
            return -1;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            DbgPrintf(1, " errno = %d", errno);
            return -1;
        }
        if (waited) {
            DbgPrintf(1, " recv timeout");
            return -1;
        }
        if (!WaitFor(POLLIN, GetNetLinkTimings().receiveWaitMs)) {
            DbgPrintf(1, " select timeout");
            return -1;
        }
        waited = true;
    }
    return static_cast<ssize_t>(done);
}

// Like SyncRead, gives the full size or -1. Partial sends continue at `done`, and each full buffer
// gets a new wait.
ssize_t CTKClient_DIRECTLINK::SyncWrite(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (m_iSocket == -1)
        return -1;
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL: a peer that went away must not end the whole process.
        const ssize_t n = send(m_iSocket, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full send buffer is waited out (bounded); anything else fails.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT, GetNetLinkTimings().sendWaitMs))
            continue;
        // errno means nothing when send returned 0, so 0 is logged then.
        DbgPrintf(1, " send failed, errno = %d", n < 0 ? errno : 0);
        return -1;
    }
    return static_cast<ssize_t>(done);
}
