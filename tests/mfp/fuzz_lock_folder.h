// A lock folder of the fuzz target's own: a private runtime folder made for
// the run, so that the job lock the driver takes for each input is never
// the user's, which a scan elsewhere may hold for the lock's whole wait.
// The folder goes when the run ends.
#ifndef KSMFP_TEST_FUZZ_LOCK_FOLDER_H
#define KSMFP_TEST_FUZZ_LOCK_FOLDER_H

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ksmfp::test {

inline std::string& ownRuntimeFolder() {
    static std::string folder;
    return folder;
}

// Removes the locks, the lock folder and the runtime folder (nothing else
// is made in them).
inline void removeOwnRuntimeFolder() {
    const std::string locks = ownRuntimeFolder() + "/ksmfp";
    if (DIR* dir = opendir(locks.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") unlink((locks + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(locks.c_str());
    rmdir(ownRuntimeFolder().c_str());
}

// Call once before the first input (LLVMFuzzerInitialize).
inline void useOwnLockFolder() {
    char dir[] = "/tmp/ksmfp_fuzz_XXXXXX";  // mode 0700: private, as a runtime folder
    if (mkdtemp(dir) == nullptr) std::abort();
    ownRuntimeFolder() = dir;
    setenv("XDG_RUNTIME_DIR", dir, 1);
    std::atexit(removeOwnRuntimeFolder);
}

}  // namespace ksmfp::test

#endif
