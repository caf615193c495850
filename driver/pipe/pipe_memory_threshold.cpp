/*
 * Works out how many bytes of memory a pipe may count on before its storage goes to disk. The
 * kernel's memory report is read as text, the wanted kB figures are picked out by line prefix, and
 * their sum is scaled by the divider and capped at the hard limit.
 */
#include "pipe/pipe_memory_threshold.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The kB value of the line that begins with key; false when there is none.
bool ValueOf(const char* text, const char* key, unsigned long long* value)
{
    const size_t keyLength = std::strlen(key);
    for (const char* line = text; line != nullptr && *line != '\0';) {
        // Matching only at a line's start keeps "Cached:" from hitting "SwapCached:".
        if (std::strncmp(line, key, keyLength) == 0) {
            char* end = nullptr;
            *value = std::strtoull(line + keyLength, &end, 10);
            return end != line + keyLength;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return false;
}

}  // namespace

unsigned long long DiskModeThresholdFromText(const char* meminfo, uint32_t divider, unsigned long long hardLimit)
{
    unsigned long long freeKb = 0, buffersKb = 0, cachedKb = 0;
    if (meminfo == nullptr || !ValueOf(meminfo, "MemFree:", &freeKb))
        return hardLimit;
    // These results are ignored: a missing line leaves its figure at 0.
    ValueOf(meminfo, "Buffers:", &buffersKb);
    ValueOf(meminfo, "Cached:", &cachedKb);
    // The division comes first: divider 3 gives 341 bytes per kB, and one above 1024 gives 0.
    const unsigned long long perKb = divider == 0 ? 1024 : 1024 / divider;
    const unsigned long long memory = (freeKb + buffersKb + cachedKb) * perKb;
    return memory < hardLimit ? memory : hardLimit;
}

unsigned long long DiskModeThreshold(uint32_t divider, unsigned long long hardLimit)
{
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (file == nullptr)
        return hardLimit;
    std::string text;
    char chunk[1024];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0 && text.size() < 65536)
        text.append(chunk, got);
    std::fclose(file);
    return DiskModeThresholdFromText(text.c_str(), divider, hardLimit);
}
