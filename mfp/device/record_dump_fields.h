// One log line per record field, for the record dumps: "  rec->field=value".
#ifndef KSMFP_RECORD_DUMP_FIELDS_H
#define KSMFP_RECORD_DUMP_FIELDS_H

#include "os/debug.h"

// Device texts need not be terminated: always printed with their width.
#define DUMP_TEXT(rec, field) \
    ksmfp::Debug::LogToFile("  " #rec "->" #field "=%.*s", static_cast<int>(sizeof rec->field), \
                            reinterpret_cast<const char*>(rec->field))
#define DUMP_NUM(rec, field) ksmfp::Debug::LogToFile("  " #rec "->" #field "=%u", static_cast<unsigned>(rec->field))
#define DUMP_INT(rec, field) ksmfp::Debug::LogToFile("  " #rec "->" #field "=%d", static_cast<int>(rec->field))
#define DUMP_BITS(rec, field, bits) \
    ksmfp::Debug::LogToFile("  " #rec "->" #field "=[%s]", ksmfp::Debug::ToBinaryString(rec->field, bits))

#endif
