// Fuzz target: the driver's log configuration file, whole, as the driver
// reads it for its log and for the keys other parts read themselves.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/debug_config.h"

namespace {

const std::string& ConfigPath() {
  static const std::string path = [] {
    char dir[] = "/tmp/ks_debug_config_fuzz_XXXXXX";
    const char* made = mkdtemp(dir);
    return std::string(made ? made : "/tmp") + "/Debug.conf";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ConfigPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written || chmod(path.c_str(), 0600) != 0) return 0;
  KsDebugConfig config;
  KsLoadDebugConfig(path.c_str(), &config);
  std::string value;
  KsReadDebugConfigValue(path.c_str(), "LLDScanRealRaw", &value);
  return 0;
}
