/*
 * Makes a throwaway system account with its own home folder and runs code in a child process,
 * where it can become that user without changing the test process. The constructor stops at its
 * first failure and leaves the reason in why_, with made_ still false. The destructor then removes
 * the account and folder as far as their names were set.
 */
#include "local_user.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace kstest {

// Groups go first and the user id last, since giving up root also gives up the right to change
// groups.
bool RunAs(uid_t uid, gid_t gid) {
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0;
}

int InChild(const std::function<int()>& body) {
    std::fflush(nullptr);  // nothing buffered is written twice
    pid_t child = fork();
    // _exit skips the exit handlers inherited from the test process. Only the low 8 bits of the
    // result reach the parent, so 256 reads as 0.
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

LocalUser::LocalUser() {
    if (geteuid() != 0) {
        why_ = "a second local user needs root to be made and become";
        return;
    }
    char dir[] = "/tmp/ks_user_XXXXXX";
    // mkdtemp makes the folder 0700; 0755 lets the new user pass through to the home inside.
    if (mkdtemp(dir) == nullptr || chmod(dir, 0755) != 0) {
        why_ = "no folder for the user's home";
        return;
    }
    top_ = dir;
    home_ = top_ + "/home";
    name_ = "kstest" + std::to_string(getpid());
    // Clears an account left by an earlier run that had the same process id.
    remove();
    const std::string add =
        "useradd --system -M -U -d '" + home_ + "' -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1";
    // Tests running beside this one add users too: useradd fails while
    // another holds the password database's lock.
    bool added = false;
    for (int tries = 0; tries < 100 && !added; ++tries) {
        added = std::system(add.c_str()) == 0;
        if (!added) usleep(100 * 1000);
    }
    const passwd* pw = added ? getpwnam(name_.c_str()) : nullptr;
    if (pw == nullptr) {
        why_ = "useradd could not make a second local user";
        return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
    made_ = mkdir(home_.c_str(), 0700) == 0 && chown(home_.c_str(), uid_, gid_) == 0;
    if (!made_) why_ = "no home folder for the second user";
}

LocalUser::~LocalUser() {
    if (!name_.empty()) remove();
    if (!top_.empty()) std::system(("rm -rf '" + top_ + "'").c_str());
}

bool LocalUser::hand(const std::string& path) const {
    const std::string command =
        "chown -R " + std::to_string(uid_) + ":" + std::to_string(gid_) + " '" + path + "' >/dev/null 2>&1";
    return made_ && std::system(command.c_str()) == 0;
}

void LocalUser::remove() {
    std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
    std::system(("groupdel " + name_ + " >/dev/null 2>&1").c_str());
}

}  // namespace kstest
