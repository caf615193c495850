// Logs the fields of a packed interface record, one line per field, from a
// table of names, offsets and widths.
#ifndef KS_RECORD_FIELD_LOG_H
#define KS_RECORD_FIELD_LOG_H

#include <cstddef>
#include <cstdint>

struct KsFieldRow {
    const char* name;
    uint32_t offset;
    uint8_t width;  // 1, 2 or 4 bytes, host order
    bool hex;
    bool isSigned;
};

// Each line is "<prefix><name> = <value>".
void LogRecordFields(const char* prefix, const void* record, const KsFieldRow* rows, size_t count);

#endif
