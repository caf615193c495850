#include "config_files.h"

#include <unistd.h>

#include <cstdlib>

#include "module_path.h"
#include "regular_file.h"
#include "sanei/sanei_debug.h"

namespace {

// The configuration folder of a self-contained install, seen from the
// backend's folder: PREFIX/lib/sane/ holds the backend, PREFIX/etc/sane.d/
// the configuration.
constexpr const char kInstallConfigFromBackend[] = "../../etc/sane.d";

// The backend's configuration files are tables of a few dozen lines.
constexpr uint64_t kConfigFileMaxBytes = 1024 * 1024;

}  // namespace

std::vector<std::string> ConfigSearchFolders() {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("SANE_CONFIG_DIR")) {
    std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  folders.push_back("/etc/sane.d");
  folders.push_back("/usr/local/etc/sane.d");
  // Last, the files of the installation this backend belongs to, so that an
  // install into any prefix finds its own model table.
  char backend_folder[320];
  if (GetBackendCurrentPath(sizeof backend_folder, backend_folder) > 0)
    folders.push_back(std::string(backend_folder) + kInstallConfigFromBackend);
  return folders;
}

FILE* OpenConfigFile(const char* file_name) {
  for (const std::string& folder : ConfigSearchFolders()) {
    std::string path = folder + "/" + file_name;
    const char* why = nullptr;
    if (FILE* f = OpenRegularFileStream(path.c_str(), kConfigFileMaxBytes, &why)) {
      DBG(3, "config file: %s\n", path.c_str());
      return f;
    }
    if (access(path.c_str(), F_OK) == 0) DBG(1, "config file %s not used: %s\n", path.c_str(), why);
  }
  return nullptr;
}
