/*
 * Supplies the local time for the date and time block: ImprinterLocalTime asks the clock held in
 * an atomic pointer, or time() when that is null.
 */
#include "imprinter/imprinter_clock.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<KsImprinterClockFunction> g_clock{nullptr};
}  // namespace

void SetImprinterClock(KsImprinterClockFunction clock)
{
    g_clock.store(clock);
}

struct tm ImprinterLocalTime()
{
    KsImprinterClockFunction clock = g_clock.load();
    const time_t now = clock != nullptr ? clock() : time(nullptr);
    struct tm local;
    std::memset(&local, 0, sizeof(local));
    localtime_r(&now, &local);
    return local;
}
