/*
 * Runs scanimage under the emulator in a fresh folder, reads the image it wrote into the caller's
 * page and deletes the folder, whether or not the run succeeded.
 */
#include "e2e_single_scan.h"

#include <cstdlib>

#include "e2e_process.h"
#include "e2e_scan_folder.h"

void ScanOnePage(const std::string& device, const std::vector<std::string>& options, Pnm* page, std::string* why) {
  *page = Pnm{};
  const std::string dir = MakeFolder();
  if (dir.empty()) {
    *why = "no folder under /tmp";
    return;
  }
  const std::string file = dir + "/page.pnm";
  std::vector<std::string> cmd = {"scanimage", "--format=pnm", "-o", file};
  cmd.insert(cmd.end(), options.begin(), options.end());
  const ProcessResult r = RunUnderEmulator(Devices(dir, {device}), cmd, {}, 600);
  // The file is read only after exit code 0, so a failed run keeps the empty page set at the
  // start.
  if (r.exit_code != 0) {
    *why = "scanimage ended with " + std::to_string(r.exit_code) + ":\n" + r.output;
  } else if (!ReadPnm(file, page, why)) {
    *page = Pnm{};
    *why += "\n" + r.output;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}
