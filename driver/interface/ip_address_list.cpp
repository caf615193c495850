/*
 * Keeps a mutex-guarded list of identifiers, each cut to 255 characters.
 */
#include "interface/ip_address_list.h"

#include <cstdio>
#include <mutex>
#include <strings.h>
#include <string>
#include <vector>

namespace {
constexpr size_t kTextSize = 256;
std::mutex g_lock;
std::vector<std::string> g_addresses;
}  // namespace

void AddIpAddress(const char* targetId)
{
    if (targetId == nullptr)
        return;
    char text[kTextSize];
    std::snprintf(text, sizeof(text), "%s", targetId);
    const size_t length = std::string(text).size();
    std::lock_guard<std::mutex> guard(g_lock);
    for (const std::string& kept : g_addresses) {
        // Compares only as many characters as the new text has, ignoring case: with "scan12" kept,
        // "SCAN1" is not added, while "scan123" is.
        if (strncasecmp(kept.c_str(), text, length) == 0)
            return;
    }
    g_addresses.emplace_back(text);
}

void ClearIpAddressList()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_addresses.clear();
}

size_t IpAddressCount()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_addresses.size();
}
