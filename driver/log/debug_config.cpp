#include "log/debug_config.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "log_trust.h"

namespace {

// Lines of up to 1023 characters, with room for the line feed and the zero.
constexpr size_t kLineSize = 1025;

using EntryVisitor = std::function<void(const char* key, const char* value)>;

// Calls the visitor for every line with a key and a value. A line longer
// than the limit is skipped whole, so its tail is never taken for a line.
bool ForEachEntry(const char* path, const EntryVisitor& visit, kslog::Trust* trust = nullptr)
{
    const int fd = kslog::OpenLogConfig(path, trust);
    if (fd < 0)
        return false;
    FILE* file = fdopen(fd, "r");
    if (file == nullptr) {
        close(fd);
        return false;
    }
    char line[kLineSize];
    bool skipping = false;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        const bool complete = std::strchr(line, '\n') != nullptr || std::feof(file);
        if (skipping || !complete) {
            skipping = !complete;
            continue;
        }
        char key[256];
        char value[256];
        // A key without a value sets nothing.
        if (std::sscanf(line, "%255s %255s", key, value) == 2)
            visit(key, value);
    }
    std::fclose(file);
    return true;
}

bool ParseDecimal(const char* text, uint32_t* out)
{
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || text[0] == '-' || value > UINT32_MAX)
        return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

bool KsLoadDebugConfig(const char* path, KsDebugConfig* config, kslog::Trust* trust)
{
    const auto apply = [config](const char* key, const char* value) {
        if (std::strcmp(key, "DebugLevel") == 0) {
            if (ParseDecimal(value, &config->level))
                config->hasLevel = true;
        } else if (std::strcmp(key, "SavePath") == 0) {
            config->savePath = value;
            config->hasSavePath = true;
        } else if (std::strcmp(key, "BufferedLog") == 0) {
            if (ParseDecimal(value, &config->buffered))
                config->hasBuffered = true;
        }
    };
    return ForEachEntry(path, apply, trust);
}

bool KsReadDebugConfigValue(const char* path, const char* key, std::string* value)
{
    bool found = false;
    ForEachEntry(path, [&](const char* k, const char* v) {
        if (std::strcmp(k, key) == 0) {
            *value = v;
            found = true;
        }
    });
    return found;
}
