// The model table DeviceList_kestova_ds.conf: one entry a line,
//   "model code" VID PID "device type" "display name"
// with the identifiers in hexadecimal. Only lines that begin with a double
// quote are entries.
#ifndef KS_MODEL_TABLE_H
#define KS_MODEL_TABLE_H

#include <cstdint>

#include "ks_base_types.h"

// The texts of one listed device.
struct Device_NameInfo {
  char devName[128];
  char devVendor[128];
  char devModelName[128];
  char devType[128];
  char devDisplayName[128];
};

struct ModelTableEntry {
  char model[128];
  uint32_t vid;
  uint32_t pid;
  char type[128];     // "Scanner" when empty or missing
  char display[128];  // the model code when empty or missing
};

// Parses one line; false when it is not an entry (comment, blank, or a line
// without a model code and both identifiers).
bool ParseModelTableLine(const char* line, ModelTableEntry* entry);

// The model table lookup: TRUE and the model, type and display fields filled
// for the first entry that matches both identifiers.
BOOL GetConnectedScannerName(Device_NameInfo* pNameInfo, uint32_t nVid, uint32_t nPid);

#endif
