/*
 * Reads the log level and folder from a configuration file into a DebugSettings that starts out
 * with defaults. A file that cannot be opened leaves those defaults, and a later line overrides an
 * earlier one with the same key.
 */
#include "os/debug_config.h"

#include <cstdlib>
#include <cstring>

#include "os/private_file.h"

namespace ksmfp {

namespace {

// Room left for the log file name after the folder.
constexpr std::size_t kLogNameReserve = 64;

void applySavePath(const char* value, DebugSettings& settings) {
    std::string folder = value;
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    // Refused from 960 characters on, the added slash included: 960 + 64 reaches 1024.
    if (folder.size() + kLogNameReserve >= kLogPathCapacity) return;
    settings.folder = folder;
}

}  // namespace

void parseDebugConfig(std::FILE* file, DebugSettings& settings) {
    char line[1025];
    while (std::fgets(line, sizeof line, file)) {
        char key[1025] = {0};
        char value[1025] = {0};
        // The widths leave room for the null in each buffer. A line with fewer than two words is
        // skipped, and a value ends at its first blank.
        if (std::sscanf(line, "%1024s %1024s", key, value) != 2) continue;
        if (std::strcmp(key, "DebugLevel") == 0) {
            // Text that is not a number gives 0, which turns logging off.
            settings.level = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
        } else if (std::strcmp(key, "SavePath") == 0) {
            applySavePath(value, settings);
        }
    }
}

DebugSettings readDebugConfig(const char* path, kslog::Trust* trust) {
    DebugSettings settings;
    std::FILE* file = openTrustedConfig(path, trust);
    if (!file) return settings;
    parseDebugConfig(file, settings);
    std::fclose(file);
    return settings;
}

}  // namespace ksmfp
