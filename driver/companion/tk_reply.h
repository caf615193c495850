// Reading the companion service's replies: a status word, a count of bytes
// delivered, and the data in the transfer's shared area. The service is
// another program, so the count is checked against what was asked before
// any byte is copied.
#ifndef KS_COMPANION_TK_REPLY_H
#define KS_COMPANION_TK_REPLY_H

#include <cstdint>

#include "companion/tk_message.h"

enum class TKReplyOutcome { kDone, kPending, kFailed };

uint32_t TKReplyStatus(const msgTK& reply);
uint32_t TKReplyDelivered(const msgTK& reply);

// Control-out and bulk-out replies: true when done; any other status is
// logged and fails.
bool TKStatusReplyDone(const msgTK& reply);

// A bulk-in reply to a request of `ask` bytes (at most the area's size).
// kDone copies the delivered bytes from `area` to `data` and gives their
// count in `delivered`; more than asked fails.
TKReplyOutcome TakeBulkInReply(const msgTK& reply, const uint8_t* area, uint8_t* data, uint32_t ask,
                               uint32_t* delivered);

// An interrupt-in reply for a report of `size` bytes (at most the area's
// size): kDone copies the delivered bytes from `area` to `buffer`. A read
// that waited must bring exactly the report, any read at most its buffer.
TKReplyOutcome TakeInterruptInReply(const msgTK& reply, bool wait, const uint8_t* area, uint8_t* buffer,
                                    uint32_t size);

#endif
