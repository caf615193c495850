#include "parameters/record_field_log.h"

#include <cstring>

#include "log/driver_log.h"

namespace {

uint32_t ReadField(const uint8_t* p, const KsFieldRow& row)
{
    if (row.width == 1)
        return row.isSigned ? uint32_t(int32_t(int8_t(p[0]))) : p[0];
    if (row.width == 2) {
        uint16_t v;
        std::memcpy(&v, p, sizeof(v));
        return row.isSigned ? uint32_t(int32_t(int16_t(v))) : v;
    }
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

}  // namespace

void LogRecordFields(const char* prefix, const void* record, const KsFieldRow* rows, size_t count)
{
    const uint8_t* base = static_cast<const uint8_t*>(record);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = ReadField(base + rows[i].offset, rows[i]);
        if (rows[i].hex)
            DbgPrintf(1, "%s%-14s= 0x%08X", prefix, rows[i].name, v);
        else if (rows[i].isSigned)
            DbgPrintf(1, "%s%-14s= %i", prefix, rows[i].name, int32_t(v));
        else
            DbgPrintf(1, "%s%-14s= %u", prefix, rows[i].name, v);
    }
}
