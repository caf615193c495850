// Today's date as the non-volatile record keeps it: calendar month 1-12,
// day and full year, in local time.
#ifndef KS_NVM_DATE_H
#define KS_NVM_DATE_H

#include <cstdint>
#include <ctime>

struct KsNvmDate {
    uint16_t month;
    uint16_t day;
    uint16_t year;
};

KsNvmDate NvmToday();
// Puts the date as three host-order WORDs (month, day, year) at `where`.
void PutNvmDate(uint8_t* where, const KsNvmDate& date);

// The clock the dates are taken from (tests fix it); null: the system clock.
typedef time_t (*KsNvmClock)();
void SetNvmClock(KsNvmClock clock);

#endif
