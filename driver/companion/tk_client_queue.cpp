// Sending requests and waiting for replies on the service's queues. Every
// wait has an end: the service may have stopped.
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "companion/tk_client.h"
#include "log/driver_log.h"

namespace {

std::atomic<int> g_replyWaitMs{30000};
constexpr int kTimedPollMs = 100;  // receives with a caller's time-out
constexpr int kReplyPollMs = 1;    // receives of a transfer's reply

}  // namespace

void CTKClient::SetReplyWaitMs(int milliseconds)
{
    g_replyWaitMs.store(milliseconds);
}

int CTKClient::GetReplyWaitMs()
{
    return g_replyWaitMs.load();
}

bool CTKClient::sendMsgToQueue(const msgTK& message)
{
    if (msgsnd(m_iSendQueue, &message, TKMSG_PAYLOAD_SIZE, IPC_NOWAIT) == 0)
        return true;
    DbgPrintf(1, "msgsnd: %s", std::strerror(errno));
    return false;
}

int CTKClient::getMsgFromQueue(long type, msgTK* message, int seconds)
{
    const int budgetMs = seconds > 0 ? seconds * 1000 : GetReplyWaitMs();
    const int stepMs = seconds > 0 ? kTimedPollMs : kReplyPollMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
    for (;;) {
        // MSG_NOERROR: a longer message from the service is cut, not an overflow.
        const ssize_t n = msgrcv(m_iReceiveQueue, message, TKMSG_PAYLOAD_SIZE, type, IPC_NOWAIT | MSG_NOERROR);
        if (n == static_cast<ssize_t>(TKMSG_PAYLOAD_SIZE))
            return 1;
        if (n >= 0) {
            DbgPrintf(1, "msgrcv: short message of %d bytes", static_cast<int>(n));
            return -1;
        }
        if (errno != ENOMSG && errno != EINTR) {
            DbgPrintf(1, "msgrcv: %s", std::strerror(errno));
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        usleep(static_cast<useconds_t>(stepMs) * 1000);
    }
}

void CTKClient::DrainStaleReplies()
{
    // A reply that came after its transfer gave up must not answer the next one.
    static const long kTypes[] = {TKMSG_CONTROL_OUT_REPLY, TKMSG_BULK_IN_REPLY, TKMSG_BULK_OUT_REPLY};
    msgTK stale;
    for (long type : kTypes) {
        while (msgrcv(m_iReceiveQueue, &stale, TKMSG_PAYLOAD_SIZE, type, IPC_NOWAIT | MSG_NOERROR) >= 0)
            DbgPrintf(1, " dropped a late reply of type %ld", type);
    }
}
