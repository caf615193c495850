#include "user_lock_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kslock {

namespace {

constexpr const char* kSharedBase = "/dev/shm";
constexpr mode_t kOthersAccess = S_IRWXG | S_IRWXO;

// A real folder (not a link), the user's own, closed to everyone else.
bool IsPrivateFolder(std::string folder) {
  // A final "/" would make lstat look through a link.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & kOthersAccess) == 0;
}

}  // namespace

std::string UserLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
    std::string folder = runtime;
    if (folder.back() != '/') folder += '/';
    return folder + "ksmfp/";
  }
  return std::string(kSharedBase) + "/ksmfp-" + std::to_string(geteuid()) + "/";
}

bool PreparePrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(folder);
}

std::string PreparedUserLockFolder(std::string* why) {
  const std::string folder = UserLockFolder();
  if (PreparePrivateFolder(folder)) return folder;
  if (why != nullptr) *why = folder + " is not a folder of this user's own that no one else may enter";
  return "";
}

}  // namespace kslock
