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

// Each line is "<prefix><name>", the name padded to one blank more than the
// table's longest, then "= " and the value: "0x%08X" for hex fields, "%i"
// for the others. Written at level 1.
void LogRecordFields(const char* prefix, const void* record, const KsFieldRow* rows, size_t count);

#endif
