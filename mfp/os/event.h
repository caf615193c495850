// A POSIX named semaphore that admits one holder at a time across every
// process of the user that opens it: the driver's job lock and its log lock.
//
// The semaphore lives in a namespace that all users share, so it is made
// private: the user id is part of the name, it is created mode 0600, and one
// that someone else owns is not used. A wait ends after a time-out, so a
// holder that died or hangs cannot block the driver for ever. The name is not
// unlinked on close: another process may still hold or wait on it, and a
// fresh semaphore under the same name would let two holders in at once.
#ifndef KSMFP_EVENT_H
#define KSMFP_EVENT_H

#include <semaphore.h>

#include <string>

namespace ksmfp {

class Event {
public:
    Event(const char* name, unsigned waitSeconds);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // True when the semaphore was taken; false when there is none, the wait
    // was interrupted or it timed out.
    bool SeizeControl();
    void ReleaseControl();
    bool isOpen() const { return m_pSem != nullptr; }
    const std::string& name() const { return m_name; }

    // The name under which `name` is opened for the current user.
    static std::string userScopedName(const char* name);

private:
    sem_t* m_pSem = nullptr;
    std::string m_name;
    unsigned m_waitSeconds;
};

}  // namespace ksmfp

#endif
