// The two ways a device reports its push buttons: a typed read of the
// 20-byte button block (bulk mode) or the transport's button report
// (interrupt endpoint over USB, a bare bulk-in over the network link).
#ifndef KS_PERIPHERALS_BUTTON_READER_H
#define KS_PERIPHERALS_BUTTON_READER_H

#include "ksapi_records.h"

struct CScannerManagerScannerItem;

// Inquiry byte 125 bit 5: the device answers the button block read.
bool UsesBulkButtonMode(const CScannerManagerScannerItem* item);
// Each fills the state part of the record (offsets 4 on) and its Version;
// false leaves the reason in the transport's status word.
bool ReadButtonsBulk(CScannerManagerScannerItem* item, READBUTTONINDEX_VER200* record);
bool ReadButtonsInterrupt(CScannerManagerScannerItem* item, READBUTTONINDEX_VER200* record);

#endif
