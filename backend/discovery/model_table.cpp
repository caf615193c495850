/*
 * Looks up a pair of device identifiers in a text table and returns the texts listed for it.
 * GetConnectedScannerName reads the file line by line and hands each line to ParseModelTableLine,
 * which moves one cursor from left to right through the quoted texts and hexadecimal numbers.
 * Lines that do not parse are skipped, and the first entry with both identifiers ends the search.
 */
#include "model_table.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config_files.h"
#include "model_code.h"
#include "sanei/sanei_debug.h"

namespace {

const char kModelTableFile[] = "DeviceList_kestova_ds.conf";

void SkipBlanks(const char** p) {
  while (**p == ' ' || **p == '\t') ++*p;
}

// Reads a text in double quotes into out (at most 127 characters kept).
// False when there is no opening quote, no closing quote, or the text is empty.
bool ReadQuoted(const char** p, char out[128]) {
  out[0] = '\0';
  SkipBlanks(p);
  if (**p != '"') return false;
  const char* start = *p + 1;
  const char* end = std::strchr(start, '"');
  if (!end) return false;
  size_t len = static_cast<size_t>(end - start);
  // A longer text is cut, but the cursor still moves past its closing quote, so the next field is
  // read from the right place.
  if (len > 127) len = 127;
  std::memcpy(out, start, len);
  out[len] = '\0';
  *p = end + 1;
  return len > 0;
}

bool ReadHex(const char** p, uint32_t* value) {
  SkipBlanks(p);
  // strtoul would also take a sign, so the first character must be a hex digit; "0x12" still
  // passes because it starts with '0'.
  if (!std::isxdigit(static_cast<unsigned char>(**p))) return false;
  char* end = nullptr;
  unsigned long v = std::strtoul(*p, &end, 16);
  if (end == *p || v > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(v);
  *p = end;
  return true;
}

}  // namespace

bool ParseModelTableLine(const char* line, ModelTableEntry* entry) {
  std::memset(entry, 0, sizeof *entry);
  if (!line || line[0] != '"') return false;
  const char* p = line;
  if (!ReadQuoted(&p, entry->model)) return false;
  if (!IsUsableModelCode(entry->model)) {
    DBG(1, "%s: model code \"%s\" not used: only letters, digits, '-' and '_'\n", kModelTableFile, entry->model);
    return false;
  }
  if (!ReadHex(&p, &entry->vid) || !ReadHex(&p, &entry->pid)) return false;
  // An empty or missing text ends the parse; the fields left take defaults.
  if (ReadQuoted(&p, entry->type)) ReadQuoted(&p, entry->display);
  if (!entry->type[0]) std::strcpy(entry->type, "Scanner");
  if (!entry->display[0]) std::strcpy(entry->display, entry->model);
  return true;
}

BOOL GetConnectedScannerName(Device_NameInfo* pNameInfo, uint32_t nVid, uint32_t nPid) {
  if (!pNameInfo) return FALSE;
  FILE* f = OpenConfigFile(kModelTableFile);
  if (!f) {
    DBG(3, "%s not found\n", kModelTableFile);
    return FALSE;
  }
  BOOL found = FALSE;
  char line[1024];
  ModelTableEntry entry;
  while (!found && std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (!ParseModelTableLine(line, &entry)) continue;
    if (entry.vid != nVid || entry.pid != nPid) continue;
    // Only three fields are written; devName and devVendor keep what the caller put there.
    std::memcpy(pNameInfo->devModelName, entry.model, sizeof entry.model);
    std::memcpy(pNameInfo->devType, entry.type, sizeof entry.type);
    std::memcpy(pNameInfo->devDisplayName, entry.display, sizeof entry.display);
    found = TRUE;
  }
  std::fclose(f);
  return found;
}
