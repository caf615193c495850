// Fuzz target: whole configuration files as the backend reads them. The
// first byte picks the file; the rest is its content: the model table (read
// from a configuration folder of the target's own and looked up), the
// driver version file, TLK.json, and the log configuration's image-dump
// switch.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "device/driver_version.h"
#include "device/image_dump_request.h"
#include "discovery/model_table.h"
#include "discovery/tlk_info.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char dir[] = "/tmp/ks_config_fuzz_XXXXXX";
    const char* made = mkdtemp(dir);
    const std::string path = made ? made : "/tmp";
    setenv("SANE_CONFIG_DIR", path.c_str(), 1);
    return path;
  }();
  return folder;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t which = data[0] % 4;
  ++data;
  --size;
  if (which == 0) {
    if (!WriteFile(Folder() + "/DeviceList_kestova_ds.conf", data, size)) return 0;
    Device_NameInfo info;
    for (uint32_t pid : {0x0150u, 0x0210u, 0u}) GetConnectedScannerName(&info, 0x3F10, pid);
    return 0;
  }
  if (which == 3) {
    const std::string path = Folder() + "/Debug.conf";
    if (WriteFile(path, data, size) && chmod(path.c_str(), 0600) == 0) ImageDumpsRequested(path.c_str());
    return 0;
  }
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  if (which == 1) {
    char version[30];
    ReadDriverVersion(f, version);
  } else {
    TLK_Device_Info info;
    ReadTlkStream(f, &info);
  }
  std::fclose(f);
  return 0;
}
