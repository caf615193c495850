#include "netlink/netlink_discovery_note.h"

#include <atomic>
#include <cstdio>

namespace {

// Discovery runs under the manager's list lock; the reason is atomic so
// that a reader outside it sees a whole value. The serial is written before
// the reason.
std::atomic<int> g_miss{NETLINK_MISS_NONE};
char g_serial[64] = {};

}  // namespace

void ClearNetLinkMiss()
{
    g_miss.store(NETLINK_MISS_NONE, std::memory_order_release);
}

void NoteNetLinkMiss(NetLinkMiss why, const char* serial)
{
    std::snprintf(g_serial, sizeof(g_serial), "%s", serial != nullptr ? serial : "");
    g_miss.store(why, std::memory_order_release);
}

NetLinkMiss LastNetLinkMiss(const char** serial)
{
    const NetLinkMiss why = static_cast<NetLinkMiss>(g_miss.load(std::memory_order_acquire));
    if (why != NETLINK_MISS_NONE && serial != nullptr)
        *serial = g_serial;
    return why;
}
