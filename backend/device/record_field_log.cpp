/*
 * Turns a raw record into log lines by walking a field table: LogRecordFields checks the level
 * once, then LogField reads the bytes at each offset and formats them by kind.
 */
#include "record_field_log.h"

#include <cstdio>
#include <cstring>

#include "sanei/sanei_debug.h"

namespace {

uint32_t Unsigned(const uint8_t* p, uint16_t size) {
  if (size == 1) return p[0];
  if (size == 2) {
    // Copied rather than cast, since a packed field may be unaligned; the bytes are taken in host
    // order.
    uint16_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  uint32_t d = 0;
  std::memcpy(&d, p, size < sizeof d ? size : sizeof d);
  return d;
}

void LogBytes(int level, const char* name, const uint8_t* p, uint16_t size) {
  char text[4 * 128 + 1] = {};
  size_t at = 0;
  // A value needs at most four characters, a space and three digits, so 128 values always fit;
  // what no longer fits is left out.
  for (uint16_t i = 0; i < size && at + 5 < sizeof text; ++i)
    at += static_cast<size_t>(std::snprintf(text + at, sizeof text - at, i ? " %u" : "%u", p[i]));
  DBG(level, "%s = %s\n", name, text);
}

void LogField(int level, const uint8_t* record, const RecordField& f) {
  const uint8_t* p = record + f.offset;
  switch (f.kind) {
    case kFieldNumber: DBG(level, "%s = %u\n", f.name, Unsigned(p, f.size)); break;
    case kFieldSigned: DBG(level, "%s = %d\n", f.name, static_cast<int32_t>(Unsigned(p, f.size))); break;
    case kFieldMask: DBG(level, "%s = 0x%X\n", f.name, Unsigned(p, f.size)); break;
    case kFieldText:
      // The precision stops the output at the field's size when no terminator is found.
      DBG(level, "%s = %.*s\n", f.name, static_cast<int>(strnlen(reinterpret_cast<const char*>(p), f.size)),
          reinterpret_cast<const char*>(p));
      break;
    case kFieldBytes: LogBytes(level, f.name, p, f.size); break;
    case kFieldTextPointer: {
      const char* text = nullptr;
      std::memcpy(&text, p, sizeof text);
      DBG(level, "%s = %s\n", f.name, text ? text : "(null)");
      break;
    }
  }
}

}  // namespace

void LogRecordFields(int level, const void* record, const RecordField* fields, size_t count) {
  if (sanei_debug_kestova_ds < level || record == nullptr) return;
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (size_t i = 0; i < count; ++i) LogField(level, bytes, fields[i]);
}
