// Where the lock files of the companion service's areas live: a folder of
// the user's own that nobody else can make or enter, not fixed names in the
// shared /tmp (where another user could plant them or hold them).
#ifndef KS_COMPANION_LOCK_FOLDER_H
#define KS_COMPANION_LOCK_FOLDER_H

#include <cstddef>

// "$XDG_RUNTIME_DIR/TLKService" when that runtime folder is the user's
// private one, otherwise "<home>/.TLKService" in a home folder that only the
// user may write (user_lock_folder.h): nobody else can make it first. Creates
// it with mode 0700 and accepts it only when it is a real folder of this user
// that others cannot use.
bool CompanionLockFolder(char* path, size_t size);

// Opens (creating with mode 0600, never following a link) the lock file
// `name` in the folder and returns its path in `path`.
bool PrepareCompanionLockFile(const char* name, char* path, size_t size);

#endif
