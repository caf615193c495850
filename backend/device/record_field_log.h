// One log line per field of a record, from a table of the record's field
// names, offsets and sizes.
#ifndef KS_RECORD_FIELD_LOG_H
#define KS_RECORD_FIELD_LOG_H

#include <cstddef>
#include <cstdint>

enum RecordFieldKind : uint8_t {
  kFieldNumber,       // unsigned, 1, 2 or 4 bytes
  kFieldSigned,       // signed, 4 bytes
  kFieldMask,         // unsigned, shown in hexadecimal
  kFieldText,         // fixed text field, not necessarily terminated
  kFieldBytes,        // byte array, each byte in decimal
  kFieldTextPointer,  // pointer to a terminated text
};

struct RecordField {
  const char* name;
  uint16_t offset;
  uint16_t size;
  RecordFieldKind kind;
};

#define KS_RECORD_FIELD(Record, field, kind) \
  RecordField { #field, offsetof(Record, field), sizeof(static_cast<Record*>(nullptr)->field), kind }

// Writes "name = value" for every field, at `level`; nothing is formatted
// while the level is off.
void LogRecordFields(int level, const void* record, const RecordField* fields, size_t count);

#endif
