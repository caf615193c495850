// The transfers of the companion service: control out, bulk out and bulk in
// through the shared areas, and the interrupt-in button read.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "companion/tk_client.h"
#include "companion/tk_reply.h"
#include "log/driver_log.h"

namespace {

constexpr int kLockSeconds = 30;
constexpr uint8_t kCommandSetup[8] = {0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00};

// memcpy works at any offset in the payload, aligned or not, and stores the value in the machine's
// own byte order.
void PutU32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, sizeof(v));
}

// The whole message is cleared first, so payload bytes that a request does not set go out as zero
// and not as stack contents.
msgTK Request(long type, uint32_t count)
{
    msgTK m;
    std::memset(&m, 0, sizeof(m));
    m.mtype = type;
    PutU32(m.payload + TKMSG_COUNT_OFFSET, count);
    return m;
}

}  // namespace

// Each successful call must be matched by Unlock on every path, or the service and other processes
// stay shut out of the area.
bool CTKClient::Lock(TKAreaIndex area)
{
    if (LockKsLockf(&m_Areas[area].lock, kLockSeconds, false))
        return true;
    DbgPrintf(1, " LockKsLockf non-blocking error(%d) = %s", errno, std::strerror(errno));
    return false;
}

void CTKClient::Unlock(TKAreaIndex area)
{
    UnlockKsLockf(&m_Areas[area].lock);
}

bool CTKClient::WaitReplyStatus(long type, msgTK* reply)
{
    // A wait of 0 seconds selects the reply bound, so this does not block for ever.
    const int got = getMsgFromQueue(type, reply, 0);
    if (got == 1)
        return true;
    if (got == 0)
        DbgPrintf(1, " no reply of type %ld in time", type);
    return false;
}

// The lock is held from the copy until the reply, because the service takes the data from the area
// in between. Data larger than the area is refused, not split as in BulkOut.
bool CTKClient::ControlOut(const uint8_t* data, uint32_t length)
{
    if (length > TKAreas[TK_AREA_CONTROL_OUT].size)
        return false;
    if (!Lock(TK_AREA_CONTROL_OUT))
        return false;
    std::memcpy(m_Areas[TK_AREA_CONTROL_OUT].map, data, length);
    msgTK request = Request(TKMSG_CONTROL_OUT, 0);
    std::memcpy(request.payload + TKMSG_SETUP_OFFSET, kCommandSetup, sizeof(kCommandSetup));
    msgTK reply;
    // The chain stops at the first failure, so no reply is awaited for a request that was never
    // sent. The unlock below runs either way.
    const bool ok = sendMsgToQueue(request) && WaitReplyStatus(TKMSG_CONTROL_OUT_REPLY, &reply) &&
                    TKStatusReplyDone(reply);
    Unlock(TK_AREA_CONTROL_OUT);
    return ok;
}

// There is no size test here: length must not exceed TK_BULK_AREA_SIZE, which BulkOut ensures by
// its choice of piece.
bool CTKClient::BulkOutPiece(const uint8_t* data, uint32_t length)
{
    if (!Lock(TK_AREA_BULK_OUT))
        return false;
    std::memcpy(m_Areas[TK_AREA_BULK_OUT].map, data, length);
    DbgPrintf(2, "send data size = %d", static_cast<int>(length));
    msgTK reply;
    const bool ok = sendMsgToQueue(Request(TKMSG_BULK_OUT, length)) &&
                    WaitReplyStatus(TKMSG_BULK_OUT_REPLY, &reply) && TKStatusReplyDone(reply);
    Unlock(TK_AREA_BULK_OUT);
    return ok;
}

bool CTKClient::BulkOut(const uint8_t* data, uint32_t length)
{
    // Data larger than the area go in pieces, so that nothing is cut off.
    uint64_t done = 0;
    // Two and a half areas of data go out as two full pieces and one half piece. A length of 0
    // sends nothing and succeeds. When a piece fails, the earlier ones have already been
    // delivered.
    while (done < length) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length - done, TK_BULK_AREA_SIZE));
        if (!BulkOutPiece(data + done, piece))
            return false;
        done += piece;
    }
    return true;
}

// Bytes delivered (0 while the service reports data pending), or -1.
int CTKClient::BulkInPiece(uint8_t* data, uint32_t ask)
{
    if (!Lock(TK_AREA_BULK_IN))
        return -1;
    msgTK reply;
    // The result stays -1 when sending fails, no reply arrives or the reply is judged failed; only
    // a done or pending outcome changes it.
    int result = -1;
    if (sendMsgToQueue(Request(TKMSG_BULK_IN, ask)) && WaitReplyStatus(TKMSG_BULK_IN_REPLY, &reply)) {
        uint32_t delivered = 0;
        // The reply is evaluated before the unlock, while the area still holds this transfer's
        // data.
        const TKReplyOutcome outcome = TakeBulkInReply(reply, m_Areas[TK_AREA_BULK_IN].map, data, ask, &delivered);
        if (outcome == TKReplyOutcome::kDone)
            result = static_cast<int>(delivered);
        else if (outcome == TKReplyOutcome::kPending)
            result = 0;
    }
    Unlock(TK_AREA_BULK_IN);
    return result;
}

bool CTKClient::BulkIn(uint8_t* data, uint32_t length)
{
    uint64_t done = 0;
    // A service that keeps answering "pending" or nothing is given up on
    // once it has made no progress for the reply bound.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GetReplyWaitMs());
    while (done < length) {
        // Short deliveries are normal: with 100 bytes wanted and 60 delivered, the next round asks
        // for 40 and stores them behind the first 60.
        const uint32_t ask = static_cast<uint32_t>(std::min<uint64_t>(length - done, TK_BULK_AREA_SIZE));
        const int got = BulkInPiece(data + done, ask);
        if (got < 0)
            return false;
        if (got > 0) {
            done += static_cast<uint32_t>(got);
            // Each delivery restarts the clock, so a long transfer may take longer than the bound
            // in total. Only a stretch without any bytes ends it.
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GetReplyWaitMs());
        } else if (std::chrono::steady_clock::now() >= deadline) {
            DbgPrintf(1, " bulk in made no progress");
            return false;
        }
    }
    return true;
}

bool CTKClient::Io(long type, uint8_t* data, uint32_t length)
{
    // A negative queue number means the queue is not open. Null data is accepted only together
    // with a length of 0.
    if (m_iSendQueue < 0 || m_iReceiveQueue < 0 || (length != 0 && data == nullptr))
        return false;
    // Replies are matched by type, so a late answer to a request already given up could be taken
    // for the answer to this one. InterruptIn makes no such call, since its reply may belong to a
    // request sent by an earlier call.
    DrainStaleReplies();
    switch (type) {
    case TKMSG_CONTROL_OUT:
        return ControlOut(data, length);
    case TKMSG_BULK_IN:
        return BulkIn(data, length);
    case TKMSG_BULK_OUT:
        return BulkOut(data, length);
    default:
        DbgPrintf(1, " Io not support this message type %d", static_cast<int>(type));
        return false;
    }
}

// A waiting read can span several calls. The first sends the request and may time out, the next
// sends nothing and only listens, and the call that gets a final reply clears the flag so that the
// following one sends again.
bool CTKClient::InterruptIn(bool wait, int seconds, uint8_t* buffer, uint32_t size)
{
    if (m_iSendQueue < 0 || m_iReceiveQueue < 0 || buffer == nullptr ||
        size > TKAreas[TK_AREA_INTERRUPT_IN].size)
        return false;
    if (!Lock(TK_AREA_INTERRUPT_IN))
        return false;
    bool ok = true;
    if (!wait || !m_dwInterruptOutstanding) {
        msgTK request = Request(TKMSG_INTERRUPT_IN, size);
        request.payload[TKMSG_WAIT_FLAG_OFFSET] = wait ? 1 : 0;
        ok = sendMsgToQueue(request);
        // Only a waiting request that was really sent is remembered; otherwise a later call would
        // listen for a reply that nobody is preparing.
        m_dwInterruptOutstanding = ok && wait ? 1 : 0;
    }
    if (ok) {
        msgTK reply;
        // Without wait the 0 selects the reply bound, so the call still gives the service time to
        // answer.
        const int got = getMsgFromQueue(TKMSG_INTERRUPT_IN_REPLY, &reply, wait ? seconds : 0);
        if (got == 1) {
            const TKReplyOutcome outcome =
                TakeInterruptInReply(reply, wait, m_Areas[TK_AREA_INTERRUPT_IN].map, buffer, size);
            // A pending reply keeps the request outstanding; any other ends it.
            if (outcome != TKReplyOutcome::kPending)
                m_dwInterruptOutstanding = 0;
            // A pending reply counts as success, just like the time-out below.
            ok = outcome != TKReplyOutcome::kFailed;
        } else if (got == 0 && wait) {
            // The result stays true and the request stays outstanding, so a quiet button is not an
            // error.
            DbgPrintf(2, " 1 sec timeout...");
        } else {
            DbgPrintf(1, " error = %s", got == 0 ? "no reply" : std::strerror(errno));
            // Forgetting the request makes the next call send a new one instead of listening for a
            // reply that may not come.
            m_dwInterruptOutstanding = 0;
            ok = false;
        }
    }
    // The lock is released even while a request is outstanding, and the next call takes it again
    // before reading the area.
    Unlock(TK_AREA_INTERRUPT_IN);
    return ok;
}
