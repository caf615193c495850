// A lock that admits one holder at a time across every process of the user
// that opens it, and every thread of this process that shares the object:
// the driver's job lock and its log lock.
//
// Across processes it is a lock on a file in the user's own lock folder
// (see user_lock_folder.h), which the kernel gives back when its holder ends, so
// a process that was killed while holding it blocks nobody. Only the user
// can create a lock in that folder, so no one else can hold it or put one
// in its way. A wait ends after a time-out, so a holder that hangs cannot
// block the driver for ever. The file is never removed: another process
// may still hold it or wait on it, and a fresh file under the same name
// would let two holders in at once.
//
// When the lock file cannot be had (the folder is missing, someone else's
// or open to others), the object works without it: it still orders the
// threads of this process, and isOpen() tells the caller, who logs it.
#ifndef KSMFP_EVENT_H
#define KSMFP_EVENT_H

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace ksmfp {

class Event {
public:
    // The lock `name` in the user's lock folder.
    Event(const char* name, unsigned waitSeconds);
    // The lock `name` in `folder` (ends with '/'), under the same rules.
    Event(const char* name, unsigned waitSeconds, const std::string& folder);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // True when the lock was taken, or when there is no lock file and this
    // process's own turn came; false when the wait was interrupted or timed
    // out, or when `endsOn` (when given) was set meanwhile: a cancel may
    // come from a signal handler, which can only set a flag.
    bool SeizeControl(const std::atomic<std::uint8_t>* endsOn = nullptr);
    void ReleaseControl();
    // True when the lock also holds across processes.
    bool isOpen() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

private:
    int m_fd = -1;
    sem_t m_threads;  // the turn among this process's threads
    std::string m_path;
    unsigned m_waitSeconds;
};

}  // namespace ksmfp

#endif
