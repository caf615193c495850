// Reading of the log configuration file: text lines of two blank-separated
// words, key and value; other keys are ignored and a later line overrides
// an earlier one. A file that another user could have planted or changed is
// not read at all.
#ifndef KS_LOG_DEBUG_CONFIG_H
#define KS_LOG_DEBUG_CONFIG_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "log_trust.h"

struct KsDebugConfig {
    bool hasLevel = false;
    uint32_t level = 0;
    bool hasSavePath = false;
    std::string savePath;
    bool hasBuffered = false;
    uint32_t buffered = 1;
};

// Applies DebugLevel, SavePath and BufferedLog from the file; false when
// the file is missing or not trusted (`trust`, when given, says which).
bool KsLoadDebugConfig(const char* path, KsDebugConfig* config, kslog::Trust* trust = nullptr);

// The value of one key of the file (the last line that sets it), for keys
// that other parts of the driver read for themselves (LLDScanRealRaw).
// False when the file or the key is absent.
bool KsReadDebugConfigValue(const char* path, const char* key, std::string* value);

#endif
