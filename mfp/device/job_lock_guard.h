// Holds the driver's job lock for the length of one operation and gives it
// back on every path out, exceptions included.
#ifndef KSMFP_JOB_LOCK_GUARD_H
#define KSMFP_JOB_LOCK_GUARD_H

#include "os/event.h"

class JobLockGuard {
public:
    // With `endsOn`, a cancel ends the wait (the lock is then not held).
    explicit JobLockGuard(ksmfp::Event* lock, const std::atomic<std::uint8_t>* endsOn = nullptr)
        : m_lock(lock), m_held(lock && lock->SeizeControl(endsOn)) {}
    ~JobLockGuard() {
        if (m_held) m_lock->ReleaseControl();
    }
    JobLockGuard(const JobLockGuard&) = delete;
    JobLockGuard& operator=(const JobLockGuard&) = delete;
    bool held() const { return m_held; }

private:
    ksmfp::Event* m_lock;
    bool m_held;
};

#endif
