#include "os/lock_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "log_trust.h"

namespace ksmfp {

namespace {

constexpr mode_t kOthersAccess = S_IRWXG | S_IRWXO;

// The log folder's rules (a real folder, the user's own, writable by no one
// else), and closed to everyone else as well.
bool isPrivateFolder(std::string folder) {
    // A final "/" would make lstat look through a link.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (kslog::CheckLogFolder(folder.c_str()) != kslog::Trust::Trusted) return false;
    if (!kslog::IsOwnFolder(folder.c_str())) return false;
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && (st.st_mode & kOthersAccess) == 0;
}

}  // namespace

std::string userLockFolder(const char* base) {
    return std::string(base) + "/ksmfp-" + std::to_string(geteuid()) + "/";
}

bool preparePrivateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return isPrivateFolder(folder);
}

}  // namespace ksmfp
