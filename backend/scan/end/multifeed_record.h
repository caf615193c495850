// Multi-feed events of a job: the result-log lines and the count, and the
// rule that lets scanning go on after one.
#ifndef KS_MULTIFEED_RECORD_H
#define KS_MULTIFEED_RECORD_H

#include "device/scanner_handle.h"

// Appends the page (or, on the duplex feeder, the sheet) number to both
// logs and counts the event.
void RecordMultiFeed(Kestova_Scanner* s);
// True when a detector is on and stopping after a multi-feed is off.
bool MultiFeedContinues(const Kestova_Scanner* s);
// True when ultrasonic or additional length detection is on.
bool MultiFeedDetectionOn(const Kestova_Scanner* s);
// True when a detector is on and stopping after a multi-feed is on.
bool MultiFeedStopsScan(const Kestova_Scanner* s);
// True when the job stops after a multi-feed to ask the user (the "Ask"
// mode of the newer interface): only then does the frontend see -3101.
bool MultiFeedAsksUser(const Kestova_Scanner* s);

#endif
