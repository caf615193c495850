// The driver log's configuration file "/tmp/DrvLog/Debug.conf": lines of a
// key and a value; DebugLevel and SavePath are understood.
#ifndef KSMFP_DEBUG_CONFIG_H
#define KSMFP_DEBUG_CONFIG_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "log_trust.h"

namespace ksmfp {

constexpr const char* kDebugConfigPath = "/tmp/DrvLog/Debug.conf";
constexpr const char* kDefaultLogFolder = "/tmp/DrvLog/";
constexpr std::size_t kLogPathCapacity = 1024;

struct DebugSettings {
    std::uint32_t level = 0;
    std::string folder = kDefaultLogFolder;  // always ends with '/'
};

// Applies the lines of an opened configuration to `settings`. A SavePath too
// long to form a log path with is ignored, so the default folder stays.
void parseDebugConfig(std::FILE* file, DebugSettings& settings);

// Reads the configuration at `path` when it is trusted; defaults otherwise
// (`trust`, when given, says whether the file was missing or refused).
DebugSettings readDebugConfig(const char* path, kslog::Trust* trust = nullptr);

}  // namespace ksmfp

#endif
