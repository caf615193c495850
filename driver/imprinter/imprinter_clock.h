// Where the imprinter's date and time block takes the time from: the
// system clock, or a clock a test puts in place.
#ifndef KS_IMPRINTER_CLOCK_H
#define KS_IMPRINTER_CLOCK_H

#include <ctime>

typedef time_t (*KsImprinterClockFunction)();

// Null returns to the system clock.
void SetImprinterClock(KsImprinterClockFunction clock);
// The current local time.
struct tm ImprinterLocalTime();

#endif
