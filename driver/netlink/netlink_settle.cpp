#include "netlink/netlink_settle.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

struct ServedClose {
    std::string address;
    uint16_t port;
    std::chrono::steady_clock::time_point at;
};

// One entry per service this process has talked to: a handful at most.
std::mutex g_mutex;
std::vector<ServedClose> g_closes;

// The entry of the service at address and port, or null; under g_mutex.
ServedClose* Find(const char* address, uint16_t port)
{
    for (ServedClose& c : g_closes)
        if (c.port == port && c.address == address)
            return &c;
    return nullptr;
}

}  // namespace

void NoteNetLinkServedClose(const char* address, uint16_t port)
{
    if (address == nullptr)
        return;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (ServedClose* c = Find(address, port))
        c->at = now;
    else
        g_closes.push_back({address, port, now});
}

std::chrono::steady_clock::time_point NetLinkSettleEnd(const char* address, uint16_t port, int pauseMs)
{
    const auto none = std::chrono::steady_clock::time_point::min();
    if (address == nullptr)
        return none;
    std::lock_guard<std::mutex> lock(g_mutex);
    const ServedClose* c = Find(address, port);
    return c ? c->at + std::chrono::milliseconds(pauseMs) : none;
}
