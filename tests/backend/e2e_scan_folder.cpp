/*
 * Makes a scan's temporary folder, builds the emulator arguments that put HOME inside it, and
 * reads back the pages and feeder counts.
 */
#include "e2e_scan_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

std::string MakeFolder() {
  char dir[] = "/tmp/ks_scan_XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

std::vector<std::string> Devices(const std::string& dir, const std::vector<std::string>& devices) {
  const std::string home = dir + "/home";
  // Repeated calls for one folder are fine: mkdir then fails and the existing home is reused.
  mkdir(home.c_str(), 0700);
  std::vector<std::string> all = {"--home", home};
  all.insert(all.end(), devices.begin(), devices.end());
  return all;
}

std::vector<std::string> BatchFiles(const std::string& dir) {
  std::vector<std::string> files;
  for (int i = 1;; ++i) {
    const std::string path = dir + "/p" + std::to_string(i) + ".pnm";
    std::ifstream f(path);
    // The first gap ends the batch: with p1 and p3 present, only p1 is returned.
    if (!f) break;
    files.push_back(path);
  }
  return files;
}

std::map<std::string, int> FeederReport(const std::string& path) {
  std::ifstream in(path);
  // A repeated name keeps its last value.
  std::map<std::string, int> counts;
  std::string name;
  int value = 0;
  while (in >> name >> value) counts[name] = value;
  return counts;
}
