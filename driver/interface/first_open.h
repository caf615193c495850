// A device's first open and its counterpart: inquiry, date and time,
// non-volatile record, gamma store and imprinter probe; then releasing the
// imprinter again.
#ifndef KS_FIRST_OPEN_H
#define KS_FIRST_OPEN_H

#include <ctime>

struct CScannerManagerScannerItem;

bool InternalInitializeScanner(CScannerManagerScannerItem* item);
bool InternalTerminateScanner(CScannerManagerScannerItem* item);

// The clock the date-and-time block is taken from (tests fix it).
typedef time_t (*KsClockFunction)();
void SetFirstOpenClock(KsClockFunction clock);

#endif
