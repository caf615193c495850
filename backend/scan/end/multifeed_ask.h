// The "Ask" reaction to a multi-feed: the frontend learns of it first, then
// the user's answer comes through the answer option or the device's panel.
#ifndef KS_MULTIFEED_ASK_H
#define KS_MULTIFEED_ASK_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Answers of the answer option.
enum { KS_ASK_NONE = 0, KS_ASK_KEEP = 1, KS_ASK_DROP = 2, KS_ASK_STOP = 3 };

// How long the answer is waited for: polls, and the time between them.
struct MultiFeedAskTiming {
  int polls;
  int interval_ms;
};
extern MultiFeedAskTiming g_MultiFeedAskTiming;

// Hands transfer_status to the consumer and waits for the answer. Returns
// the answer, or -1 when none came (time-out, panel error, cancel) with the
// status the worker ends with in *final_status.
int AskMultiFeedAnswer(Kestova_Scanner* s, KsStatus transfer_status, KsStatus* final_status);

#endif
