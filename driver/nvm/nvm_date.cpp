/*
 * Takes the local date from a replaceable clock and stores dates in record form.
 */
#include "nvm/nvm_date.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<KsNvmClock> g_clock{nullptr};
}  // namespace

void SetNvmClock(KsNvmClock clock)
{
    g_clock.store(clock);
}

KsNvmDate NvmToday()
{
    KsNvmClock clock = g_clock.load();
    const time_t now = clock != nullptr ? clock() : time(nullptr);
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    localtime_r(&now, &local);
    // struct tm counts months from 0 and years from 1900: tm_mon 0 and tm_year 124 give month 1,
    // year 2024.
    return KsNvmDate{uint16_t(local.tm_mon + 1), uint16_t(local.tm_mday), uint16_t(local.tm_year + 1900)};
}

void PutNvmDate(uint8_t* where, const KsNvmDate& date)
{
    const uint16_t words[3] = {date.month, date.day, date.year};
    // memcpy allows odd addresses, such as offset 33 in a version-2 record.
    std::memcpy(where, words, sizeof(words));
}
