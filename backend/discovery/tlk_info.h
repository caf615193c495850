// The companion service's description of one network scanner, read line by
// line from "$HOME/Documents/TLK/TLK.json" (not as JSON).
#ifndef KS_TLK_INFO_H
#define KS_TLK_INFO_H

#include <cstdint>
#include <cstdio>
#include <string>

struct TLK_Device_Info {
  char tlkDevModelName[128];
  char tlkDevVendorName[128];
  char tlkDevSerialNumber[128];
  uint32_t tlkDevVID;
  uint32_t tlkDevPID;
};

// Applies one line ("key" : "value") to *info; lines of another shape and
// unknown keys change nothing.
void ApplyTlkLine(const char* line, TLK_Device_Info* info);
// Reads a whole stream into a zero-filled *info.
void ReadTlkStream(FILE* f, TLK_Device_Info* info);
// The device file's path below $HOME; empty when HOME is not set.
std::string TlkFilePath();
// False when the file does not open.
bool GetTLKInfo(TLK_Device_Info* info);

#endif
