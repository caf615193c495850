#include "os/lock_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ksmfp {

namespace {

constexpr const char* kLockBase = "/dev/shm";
constexpr mode_t kOthersAccess = S_IRWXG | S_IRWXO;

// A real folder (not a link), the user's own, closed to everyone else.
bool isPrivateFolder(std::string folder) {
    // A final "/" would make lstat look through a link.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & kOthersAccess) == 0;
}

}  // namespace

std::string userLockFolder() {
    return std::string(kLockBase) + "/ksmfp-" + std::to_string(geteuid()) + "/";
}

bool preparePrivateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return isPrivateFolder(folder);
}

}  // namespace ksmfp
