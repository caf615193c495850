// Where the driver's locks live: a folder of the user's own in /dev/shm
// (the place the named semaphores of the system live, so the same
// processes share it), made on first use. Only its user can create a lock
// in it, so nobody else can hold a user's lock or put one in its way.
#ifndef KSMFP_LOCK_FOLDER_H
#define KSMFP_LOCK_FOLDER_H

#include <string>

namespace ksmfp {

// "/dev/shm/ksmfp-<uid>/" for the current user.
std::string userLockFolder();

// True when `folder` is a real folder (not a link), owned by the user, that
// no one else may enter, read or write (mode 0700 or narrower); it is made
// so when missing.
bool preparePrivateFolder(const std::string& folder);

}  // namespace ksmfp

#endif
