/*
 * Reads one scanner's names, serial number and identifiers from a file in the user's home.
 * GetTLKInfo builds the path, opens the file with a size limit and passes the stream to
 * ReadTlkStream, which gives each line to ApplyTlkLine. Fields that no line sets stay zero or
 * empty, and a key that comes twice keeps its last value.
 */
#include "tlk_info.h"

#include <cstdlib>
#include <cstring>

#include "regular_file.h"
#include "sanei/sanei_debug.h"

namespace {

// TLK.json names one scanner in a few lines; anything larger is not one.
constexpr uint64_t kTlkFileMaxBytes = 1024 * 1024;

// Reads a text in double quotes, at most 127 characters; false otherwise.
bool ReadQuotedText(const char** p, char out[128]) {
  if (**p != '"') return false;
  const char* start = *p + 1;
  const char* end = std::strchr(start, '"');
  // A text over 127 characters is refused, not cut, so ApplyTlkLine ignores that whole line.
  if (!end || end - start > 127) return false;
  std::memcpy(out, start, static_cast<size_t>(end - start));
  out[end - start] = '\0';
  *p = end + 1;
  return true;
}

void SkipSpace(const char** p) {
  while (**p == ' ' || **p == '\t') ++*p;
}

void CopyField(char dst[128], const char* value) {
  std::strncpy(dst, value, 127);
  dst[127] = '\0';
}

uint32_t ParseHex(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 16)); }

}  // namespace

void ApplyTlkLine(const char* line, TLK_Device_Info* info) {
  char key[128] = {};
  char value[128] = {};
  // Starting at the first quote skips indentation or a brace. From {"VID" : "0x1234", the key is
  // VID and ParseHex stores 0x1234; whatever follows the value's closing quote is ignored.
  const char* p = std::strchr(line, '"');
  if (!p) p = line;
  if (!ReadQuotedText(&p, key)) return;
  SkipSpace(&p);
  if (*p != ':') return;
  ++p;
  SkipSpace(&p);
  if (!ReadQuotedText(&p, value)) return;

  if (std::strcmp(key, "ProductName") == 0) CopyField(info->tlkDevModelName, value);
  else if (std::strcmp(key, "VendorName") == 0) CopyField(info->tlkDevVendorName, value);
  else if (std::strcmp(key, "SerialNo") == 0) CopyField(info->tlkDevSerialNumber, value);
  else if (std::strcmp(key, "VID") == 0) info->tlkDevVID = ParseHex(value);
  else if (std::strcmp(key, "PID") == 0) info->tlkDevPID = ParseHex(value);
}

void ReadTlkStream(FILE* f, TLK_Device_Info* info) {
  std::memset(info, 0, sizeof *info);
  char line[1024];
  while (std::fgets(line, sizeof line, f)) ApplyTlkLine(line, info);
}

std::string TlkFilePath() {
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return std::string();
  return std::string(home) + "/Documents/TLK/TLK.json";
}

bool GetTLKInfo(TLK_Device_Info* info) {
  // Cleared before the file is opened, so a failed call also leaves defined, empty fields.
  std::memset(info, 0, sizeof *info);
  const std::string path = TlkFilePath();
  const char* why = "no HOME";
  FILE* f = path.empty() ? nullptr : OpenRegularFileStream(path.c_str(), kTlkFileMaxBytes, &why);
  if (!f) {
    DBG(3, "!pFile\n");
    if (!path.empty()) DBG(3, "%s: %s\n", path.c_str(), why);
    return false;
  }
  ReadTlkStream(f, info);
  std::fclose(f);
  return true;
}
