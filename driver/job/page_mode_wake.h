// Waking the device reader from its page-mode wait (KSStartScan for the
// next page, DoCancel, the job end).
#ifndef KS_JOB_PAGE_MODE_WAKE_H
#define KS_JOB_PAGE_MODE_WAKE_H

struct CScannerManagerScannerItem;

// Waits (100-ms steps) until the reader waits or has ended, then wakes it
// and waits until it took the wake-up. Every flag is read under the
// handshake mutex and every loop ends when the reader ends.
void WakeDeviceReader(CScannerManagerScannerItem* item, bool endOfData);

// For a cancel: signals a reader that waits, and waits for nothing. The
// reader's own wait sees the cancel flag within one step; waiting here for
// it to reach its wait could wait for ever, as a cancel may come from the
// per-page reader's callback while the device reader waits for that very
// thread to drain the front pipe.
void NudgeDeviceReaderToCancel(CScannerManagerScannerItem* item);

// The device reader has ended: everything it wrote is in its pipes.
bool DeviceReaderEnded(CScannerManagerScannerItem* item);

#endif
