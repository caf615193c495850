/*
 * Formats a MICR record for the driver log: record number and font type in decimal, data bytes in
 * hex with a text column.
 */
#include "reader/micr_log.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "log/driver_log.h"
#include "registry/scanner_item.h"

void LogMicrRecord(const unsigned char* payload)
{
    int64_t recordNo = 0;
    uint32_t fontType = 0;
    // The payload is a byte buffer with no alignment promise, so the fields are copied out.
    std::memcpy(&recordNo, payload, sizeof(recordNo));
    std::memcpy(&fontType, payload + 8, sizeof(fontType));
    DbgPrintf(1, "AP get micr data ");
    DbgPrintf(1, "RecordNo=%d", static_cast<int>(recordNo));
    DbgPrintf(1, "FontType=%d", static_cast<int>(fontType));
}

void DumpMicrData(const unsigned char* data)
{
    if (GetDebugLevel() == 0)
        return;
    DbgPrintf(1, "Dump micr data");
    for (uint32_t row = 0; row < KS_MICR_DATA_SIZE; row += 16) {
        // A full row needs 48 hex characters, 16 text characters and the terminator, 65 in all.
        char line[16 * 3 + 16 + 1];
        int at = 0;
        const uint32_t n = std::min<uint32_t>(16, KS_MICR_DATA_SIZE - row);
        for (uint32_t i = 0; i < n; ++i)
            at += std::snprintf(line + at, sizeof(line) - size_t(at), "%02X ", data[row + i]);
        for (uint32_t i = 0; i < n; ++i) {
            // Unsigned, since isalnum is undefined for negative values other than EOF.
            const unsigned char c = data[row + i];
            line[at++] = std::isalnum(c) ? char(c) : '.';
        }
        line[at] = 0;
        DbgPrintf(1, "%s", line);
    }
}
