#include "launcher/sane_config_folder.h"

#include <sys/stat.h>

#include <fstream>

namespace emu {

std::string makeSaneConfigFolder(const std::string& runFolder) {
    const std::string dir = runFolder + "/sane.d";
    if (::mkdir(dir.c_str(), 0700) != 0) return "";
    // An empty dll.d: the dll backend reads the first one it finds, so the
    // system's entries (this backend's among them) are not added again.
    if (::mkdir((dir + "/dll.d").c_str(), 0700) != 0) return "";
    std::ofstream dll(dir + "/dll.conf");
    dll << "# Written by kestova-scanner-sim for this run: only the backend of the\n"
           "# emulated scanners, since umockdev cannot follow every backend at once.\n"
        << kSaneBackendName << "\n";
    dll.close();
    if (!dll) return "";
    return dir + ":";
}

}  // namespace emu
