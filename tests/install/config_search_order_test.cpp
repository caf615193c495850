// The backend's configuration folders: SANE_CONFIG_DIR's folders in their
// order, then the fixed system folders, and last the configuration folder
// of the installation the backend belongs to.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "discovery/config_files.h"
#include "discovery/module_path.h"

namespace {

struct ScopedConfigDir {
  explicit ScopedConfigDir(const char* value) {
    if (value) setenv("SANE_CONFIG_DIR", value, 1);
    else unsetenv("SANE_CONFIG_DIR");
  }
  ~ScopedConfigDir() { unsetenv("SANE_CONFIG_DIR"); }
};

std::string OwnInstallConfig() {
  char folder[320];
  EXPECT_GT(GetBackendCurrentPath(sizeof folder, folder), 0u);
  return std::string(folder) + "../../etc/sane.d";
}

TEST(ConfigSearchOrder, EnvironmentFirstThenSystemThenOwnInstallation) {
  struct Case {
    const char* env;
    std::vector<std::string> first;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"/a", {"/a"}},
      {"/a:/b", {"/a", "/b"}},
      {"/a::/b:", {"/a", "/b"}},  // empty entries are skipped
  };
  for (const Case& c : cases) {
    ScopedConfigDir env(c.env);
    std::vector<std::string> expected = c.first;
    expected.insert(expected.end(), {"/etc/sane.d", "/usr/local/etc/sane.d", OwnInstallConfig()});
    EXPECT_EQ(ConfigSearchFolders(), expected) << (c.env ? c.env : "(unset)");
  }
}

}  // namespace
