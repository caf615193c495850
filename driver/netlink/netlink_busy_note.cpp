#include "netlink/netlink_busy_note.h"

#include <atomic>
#include <cstdio>

namespace {

// Discovery runs under the manager's list lock; the flag is atomic so that
// a reader outside it sees a whole value. The serial is written before the
// flag is raised.
std::atomic<bool> g_busy{false};
char g_serial[64] = {};

}  // namespace

void ClearNetLinkBusy()
{
    g_busy.store(false, std::memory_order_release);
}

void NoteNetLinkBusy(const char* serial)
{
    std::snprintf(g_serial, sizeof(g_serial), "%s", serial != nullptr ? serial : "");
    g_busy.store(true, std::memory_order_release);
}

bool NetLinkBusy(const char** serial)
{
    const bool busy = g_busy.load(std::memory_order_acquire);
    if (busy && serial != nullptr)
        *serial = g_serial;
    return busy;
}
