/*
 * Turns a table of field rows into aligned log lines. LogRecordFields measures the names once,
 * then reads each field at its offset through ReadField and prints it in hex or decimal. Nothing
 * here knows the record's size, so the rows must describe the record that is passed in.
 */
#include "parameters/record_field_log.h"

#include <algorithm>
#include <cstring>

#include "log/driver_log.h"

namespace {

uint32_t ReadField(const uint8_t* p, const KsFieldRow& row)
{
    // Signed fields are sign-extended to 32 bits so that %i shows them correctly: byte 0xF6 prints
    // as -10 when signed and as 246 when not.
    if (row.width == 1)
        return row.isSigned ? uint32_t(int32_t(int8_t(p[0]))) : p[0];
    if (row.width == 2) {
        // Fields of a packed record may be unaligned, hence the copy instead of a pointer cast.
        uint16_t v;
        std::memcpy(&v, p, sizeof(v));
        return row.isSigned ? uint32_t(int32_t(int16_t(v))) : v;
    }
    // Four-byte fields need no sign handling, because the bits are the same either way.
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The names of a table stand in one column, one blank wider than the
// longest, so that the values line up.
int NameColumn(const KsFieldRow* rows, size_t count)
{
    size_t widest = 0;
    for (size_t i = 0; i < count; ++i)
        widest = std::max(widest, std::strlen(rows[i].name));
    return static_cast<int>(widest + 1);
}

}  // namespace

void LogRecordFields(const char* prefix, const void* record, const KsFieldRow* rows, size_t count)
{
    // Leaves before the names are measured, so a silent log costs almost nothing.
    if (GetDebugLevel() < 1)
        return;
    const uint8_t* base = static_cast<const uint8_t*>(record);
    const int column = NameColumn(rows, count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = ReadField(base + rows[i].offset, rows[i]);
        if (rows[i].hex)
            DbgPrintf(1, "%s%-*s= 0x%08X", prefix, column, rows[i].name, v);
        else
            DbgPrintf(1, "%s%-*s= %i", prefix, column, rows[i].name, static_cast<int>(v));
    }
}
