// The SANE configuration a command under emulated USB devices runs with
// when the caller gives none.
#ifndef KS_SIM_SANE_CONFIG_FOLDER_H
#define KS_SIM_SANE_CONFIG_FOLDER_H

#include <string>

namespace emu {

// umockdev's preload library follows a fixed number of open files and aborts
// the process past it ("fd_map_add(): overflow"). SANE's dll backend, with a
// distribution's dll.conf, starts every backend it lists, and each opens
// USB, udev and netlink handles it keeps: past a few dozen backends the
// command dies before it has asked for a device. This makes RUN/sane.d with a
// dll.conf that names only this backend and an empty dll.d, and returns the
// SANE_CONFIG_DIR that puts it in front of SANE's own folders (the trailing
// ':' keeps those, so every backend's own configuration file is still
// found). Empty when the folder cannot be made.
std::string makeSaneConfigFolder(const std::string& runFolder);

// The backend the folder names.
constexpr const char* kSaneBackendName = "kestova_ds";

}  // namespace emu

#endif
