// Where the drivers keep their locks for the current user: a folder that no
// one else can create, enter or change, so that nobody else can hold a
// user's lock, put one in its way or switch it off by placing a folder of
// their own under its name. The backend asks the same question to tell the
// user when the multifunction driver has to go on without its lock.
#ifndef KS_USER_LOCK_FOLDER_H
#define KS_USER_LOCK_FOLDER_H

#include <string>

namespace kslock {

// The user's home folder from the password database (from HOME only when
// the database has no entry for the user), when it is a folder of the
// user's that no one else may write, so that no one else can make anything
// in it; "" otherwise, with the reason in *why (when given).
std::string PrivateHomeFolder(std::string* why = nullptr);

// "$XDG_RUNTIME_DIR/<runtimeName>/" when XDG_RUNTIME_DIR names a private
// folder of the user's (as the login manager makes it: nobody else can
// place anything in it), else "<home>/<homeName>/" in the private home
// folder, the same for every process of the user; "" when there is
// neither, with the reason in *why (when given).
std::string PrivateUserFolder(const std::string& runtimeName, const std::string& homeName,
                              std::string* why = nullptr);

// The multifunction driver's lock folder: PrivateUserFolder("ksmfp",
// ".ksmfp").
std::string UserLockFolder();

// Makes `folder` (ending with '/') mode 0700 when it is missing; true when
// it is then a real folder (not a link) of the user's that no one else may
// enter, read or write.
bool PreparePrivateFolder(const std::string& folder);

// UserLockFolder() when PreparePrivateFolder accepts it; "" otherwise, with
// the reason in *why (when given).
std::string PreparedUserLockFolder(std::string* why);

}  // namespace kslock

#endif
