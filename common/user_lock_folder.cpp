#include "user_lock_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kslock {

namespace {

constexpr mode_t kOthersAccess = S_IRWXG | S_IRWXO;
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

std::string WithoutFinalSlash(std::string folder) {
  // A final "/" would make lstat look through a link.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string WithFinalSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// A real folder (not a link), the user's own, closed to everyone else.
bool IsPrivateFolder(const std::string& folder) {
  struct stat st {};
  return lstat(WithoutFinalSlash(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & kOthersAccess) == 0;
}

// The home folder the password database gives the user; HOME only when the
// user has no entry there (a container's user, say).
std::string HomeOfUser() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (found != nullptr) return found->pw_dir != nullptr ? found->pw_dir : "";
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

}  // namespace

std::string PrivateHomeFolder(std::string* why) {
  const std::string home = HomeOfUser();
  // The home may be reached through a link (an automounter's, say); what
  // counts is the folder itself: only its owner may make anything in it.
  struct stat st {};
  if (home.empty() || home[0] != '/' || stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (why != nullptr) *why = "no home folder (" + (home.empty() ? std::string("none") : home) + ")";
    return "";
  }
  if (st.st_uid != geteuid() || (st.st_mode & kOthersWrite) != 0) {
    if (why != nullptr) *why = "the home folder " + home + " is not this user's alone";
    return "";
  }
  return WithFinalSlash(home);
}

std::string PrivateUserFolder(const std::string& runtimeName, const std::string& homeName, std::string* why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
    return WithFinalSlash(WithFinalSlash(runtime) + runtimeName);
  std::string reason;
  const std::string home = PrivateHomeFolder(&reason);
  if (!home.empty()) return WithFinalSlash(home + homeName);
  if (why != nullptr) *why = "no private runtime folder, and " + reason;
  return "";
}

std::string UserLockFolder() { return PrivateUserFolder("ksmfp", ".ksmfp"); }

bool PreparePrivateFolder(const std::string& folder) {
  if (folder.empty()) return false;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(folder);
}

std::string PreparedUserLockFolder(std::string* why) {
  std::string reason;
  const std::string folder = PrivateUserFolder("ksmfp", ".ksmfp", &reason);
  if (folder.empty()) {
    if (why != nullptr) *why = reason;
    return "";
  }
  if (PreparePrivateFolder(folder)) return folder;
  if (why != nullptr) *why = folder + " is not a folder of this user's own that no one else may enter";
  return "";
}

}  // namespace kslock
