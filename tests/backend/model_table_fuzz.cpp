// Fuzz target: one model-table line and one TLK.json line from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "discovery/model_table.h"
#include "discovery/tlk_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  ModelTableEntry entry;
  ParseModelTableLine(line.c_str(), &entry);
  TLK_Device_Info info = {};
  ApplyTlkLine(line.c_str(), &info);
  return 0;
}
