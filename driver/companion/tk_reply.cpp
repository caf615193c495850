/*
 * Decodes the service's replies and takes the data of finished in-transfers out of the shared
 * area. The status word is judged first, and the delivered count is read only once the status says
 * done. The caller's buffer is written only on kDone, so a pending or failed reply leaves it as it
 * was.
 */
#include "companion/tk_reply.h"

#include <cstring>

#include "log/driver_log.h"

namespace {

uint32_t GetU32(const uint8_t* p)
{
    // Copying byte by byte avoids an unaligned or aliased read of the payload; the value keeps the
    // host's byte order.
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

}  // namespace

uint32_t TKReplyStatus(const msgTK& reply)
{
    return GetU32(reply.payload + TKMSG_STATUS_OFFSET);
}

uint32_t TKReplyDelivered(const msgTK& reply)
{
    return GetU32(reply.payload + TKMSG_DELIVERED_OFFSET);
}

bool TKStatusReplyDone(const msgTK& reply)
{
    const uint32_t status = TKReplyStatus(reply);
    if (status == TKMSG_STATUS_DONE)
        return true;
    DbgPrintf(1, "return status = %d", static_cast<int>(status));
    return false;
}

// The status of an in-transfer's reply: still pending, failed, or done with
// its data to be taken.
static TKReplyOutcome InReplyStatus(const msgTK& reply)
{
    const uint32_t status = TKReplyStatus(reply);
    if (status == TKMSG_STATUS_PENDING) {
        DbgPrintf(2, "data is pending...");
        return TKReplyOutcome::kPending;
    }
    if (status != TKMSG_STATUS_DONE) {
        DbgPrintf(1, "return status = %d", static_cast<int>(status));
        return TKReplyOutcome::kFailed;
    }
    return TKReplyOutcome::kDone;
}

// `delivered` is set only on kDone, so the caller must check the outcome before using it.
TKReplyOutcome TakeBulkInReply(const msgTK& reply, const uint8_t* area, uint8_t* data, uint32_t ask,
                               uint32_t* delivered)
{
    const TKReplyOutcome outcome = InReplyStatus(reply);
    if (outcome != TKReplyOutcome::kDone)
        return outcome;
    const uint32_t count = TKReplyDelivered(reply);
    if (count > ask) {
        // More than asked would run past the caller's buffer.
        DbgPrintf(1, "return wrong data size = %d", static_cast<int>(count));
        return TKReplyOutcome::kFailed;
    }
    // A short delivery is still a success. With ask 512 and count 100, 100 bytes are copied and
    // `delivered` becomes 100.
    if (count < ask)
        DbgPrintf(2, "loop receive data size = %d", static_cast<int>(count));
    std::memcpy(data, area, count);
    *delivered = count;
    return TKReplyOutcome::kDone;
}

TKReplyOutcome TakeInterruptInReply(const msgTK& reply, bool wait, const uint8_t* area, uint8_t* buffer,
                                    uint32_t size)
{
    const TKReplyOutcome outcome = InReplyStatus(reply);
    if (outcome != TKReplyOutcome::kDone)
        return outcome;
    const uint32_t count = TKReplyDelivered(reply);
    // For a report of 8 bytes, a count of 4 fails when the caller waited but is accepted
    // otherwise; a count of 9 fails either way.
    if (count > size || (wait && count != size)) {
        DbgPrintf(1, "return wrong data size = %d", static_cast<int>(count));
        return TKReplyOutcome::kFailed;
    }
    std::memcpy(buffer, area, count);
    return TKReplyOutcome::kDone;
}
