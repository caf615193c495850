// Fuzz target: the driver log's configuration read from its file. The
// first byte says what stands at the file's place (a file of one of several
// modes, a link, a folder, a FIFO or nothing); the rest is the file's text.
// Only a file no one else may write is followed, and the folder it names
// always leaves room for the log's file name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "log_trust.h"
#include "os/debug_config.h"

namespace {

std::string gFolder;

void removeAll() {
    const std::string file = gFolder + "/Debug.conf";
    unlink(file.c_str());
    rmdir(file.c_str());
    unlink((gFolder + "/text").c_str());
}

void removeFolder() {
    removeAll();
    rmdir(gFolder.c_str());
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (size && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    fchmod(fd, mode);
    close(fd);
}

// What stands at the configuration's place; true when it is a plain file
// that no one else may write.
bool place(std::uint8_t kind, const std::uint8_t* text, std::size_t size) {
    const std::string file = gFolder + "/Debug.conf";
    constexpr mode_t kModes[] = {0600, 0644, 0400, 0620, 0602, 0666};
    switch (kind % 10) {
        case 6:
            writeFile(gFolder + "/text", text, size, 0600);
            symlink((gFolder + "/text").c_str(), file.c_str());
            return false;
        case 7: mkdir(file.c_str(), 0700); return false;
        case 8: mkfifo(file.c_str(), 0600); return false;
        case 9: return false;
        default: {
            const mode_t mode = kModes[kind % 10];
            writeFile(file, text, size, mode);
            return (mode & 022) == 0;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/ksmfp_conf_fuzz_XXXXXX";  // mode 0700: a folder of the user's own
    if (mkdtemp(dir) == nullptr) std::abort();
    gFolder = dir;
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    removeAll();
    const bool trusted = place(data[0], data + 1, size - 1);
    kslog::Trust trust = kslog::Trust::Missing;
    const ksmfp::DebugSettings s = ksmfp::readDebugConfig((gFolder + "/Debug.conf").c_str(), &trust);
    if ((trust == kslog::Trust::Trusted) != trusted) std::abort();
    if (s.folder.empty() || s.folder.back() != '/' || s.folder.size() + 64 >= ksmfp::kLogPathCapacity) std::abort();
    if (!trusted && (s.level != 0 || s.folder != ksmfp::kDefaultLogFolder)) std::abort();
    return 0;
}
