/*
 * Keeps one process-wide set of wait times, copied whole under a mutex so no reader sees it
 * half-changed.
 */
#include "netlink/netlink_timings.h"

#include <mutex>

namespace {
std::mutex g_mutex;
NetLinkTimings g_timings;
}  // namespace

NetLinkTimings GetNetLinkTimings()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_timings;
}

void SetNetLinkTimings(const NetLinkTimings& timings)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_timings = timings;
}
