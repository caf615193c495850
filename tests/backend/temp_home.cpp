/*
 * Swaps HOME for a fresh mkdtemp folder and back again, remembering whether HOME was set at all so
 * that an unset variable is not restored as an empty one.
 */
#include "temp_home.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

TempHome::TempHome() {
  char pattern[] = "/tmp/ks_result_logs_XXXXXX";
  dir_ = mkdtemp(pattern) ? pattern : "";
  if (const char* home = getenv("HOME")) {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    old_home_ = home;
    had_home_ = true;
  }
  setenv("HOME", dir_.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_home_)
    setenv("HOME", old_home_.c_str(), 1);
  else
    unsetenv("HOME");
  // The error_code form reports a failed removal without throwing from the destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string TempHome::Read(const std::string& name) const {
  std::ifstream in(Path(name));
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void TempHome::Write(const std::string& name, const std::string& text) const {
  std::ofstream(Path(name)) << text;
}
