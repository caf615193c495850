// Fuzz target: the readers of the backend's small files, each opening its
// file where the backend looks for it (a home and a configuration folder of
// the target's own): TLK.json (GetTLKInfo), the driver version file
// (GetDriverVersion) and a usb.ids database (the vendor text of a listed
// device). The first byte picks the file; the rest is its content. What
// each reader keeps is checked against the file's bytes here.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend_state.h"
#include "device/driver_version.h"
#include "discovery/tlk_info.h"
#include "discovery/usb_ids.h"
#include "ks_build_settings.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string g_folder;

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool Terminated(const char* field, size_t size) { return strnlen(field, size) < size; }

// A text the reader kept stood in the file between double quotes.
void CheckQuoted(const std::string& file, const char* value) {
  if (value[0]) Check(file.find('"' + std::string(value) + '"') != std::string::npos);
}

void CheckTlkFile(const std::string& content) {
  TLK_Device_Info info;
  std::memset(&info, 0x5A, sizeof info);
  Check(GetTLKInfo(&info));
  Check(Terminated(info.tlkDevModelName, sizeof info.tlkDevModelName));
  Check(Terminated(info.tlkDevVendorName, sizeof info.tlkDevVendorName));
  Check(Terminated(info.tlkDevSerialNumber, sizeof info.tlkDevSerialNumber));
  CheckQuoted(content, info.tlkDevModelName);
  CheckQuoted(content, info.tlkDevVendorName);
  CheckQuoted(content, info.tlkDevSerialNumber);
  // Without a key in quotes the file says nothing.
  if (content.find("\"VID\"") == std::string::npos) Check(info.tlkDevVID == 0);
  if (content.find("\"PID\"") == std::string::npos) Check(info.tlkDevPID == 0);
}

// The first line (a line is read 255 characters at a time), without its
// line end and up to a zero byte, cut to 29 characters; "NULL" for none.
void CheckDriverVersion(const std::string& content) {
  std::memset(g_szDriverVer, 0x5A, sizeof g_szDriverVer);
  GetDriverVersion();
  Check(Terminated(g_szDriverVer, sizeof g_szDriverVer));
  std::string first = content.substr(0, std::min(content.find('\n'), size_t{255}));
  first = first.substr(0, first.find_first_of(std::string("\r\0", 2)));
  if (first.empty()) first = "NULL";
  Check(first.substr(0, 29) == g_szDriverVer);
}

void CheckVendorName(const std::string& content, uint32_t vid) {
  const std::string path = g_folder + "/usb.ids";
  const char* const paths[] = {"/nonexistent/usb.ids", path.c_str()};
  const std::string name = VendorNameFromDatabases(vid, paths, 2);
  Check(name.size() <= 127 && name.find_first_of("\r\n") == std::string::npos);
  // A name other than the maker's came from a line of the file.
  if (name != GetVendorName(KS_USB_VENDOR_ID)) Check(content.find(name) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/ks_file_readers_fuzz_XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_folder = dir;
  setenv("SANE_CONFIG_DIR", dir, 1);
  setenv("HOME", dir, 1);
  if (mkdir((g_folder + "/Documents").c_str(), 0700) != 0 || mkdir((g_folder + "/Documents/TLK").c_str(), 0700) != 0)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t which = data[0] % 3;
  const uint32_t vid = static_cast<uint32_t>(data[1]) << 8 | data[2];
  const std::string content(reinterpret_cast<const char*>(data + 3), size - 3);
  const uint8_t* body = data + 3;
  if (which == 0) {
    if (WriteFile(g_folder + "/Documents/TLK/TLK.json", body, content.size())) CheckTlkFile(content);
  } else if (which == 1) {
    if (WriteFile(g_folder + "/DriverInfo_kestova.conf", body, content.size())) CheckDriverVersion(content);
  } else if (WriteFile(g_folder + "/usb.ids", body, content.size())) {
    CheckVendorName(content, vid);
  }
  return 0;
}
