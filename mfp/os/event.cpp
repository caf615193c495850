#include "os/event.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace ksmfp {

namespace {

// glibc keeps named semaphores as files in /dev/shm; checking that file's
// owner catches a semaphore another user created under our name.
bool ownedByUser(const std::string& name) {
    std::string path = "/dev/shm/sem." + name.substr(1);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return true;  // cannot verify elsewhere
    return S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::string Event::userScopedName(const char* name) {
    return "/" + std::string(name) + "." + std::to_string(geteuid());
}

Event::Event(const char* name, unsigned waitSeconds)
    : m_name(userScopedName(name)), m_waitSeconds(waitSeconds) {
    sem_t* sem = sem_open(m_name.c_str(), O_CREAT | O_RDWR, 0600, 1);
    if (sem == SEM_FAILED) return;
    if (!ownedByUser(m_name)) {
        sem_close(sem);
        return;
    }
    m_pSem = sem;
}

Event::~Event() {
    if (m_pSem) sem_close(m_pSem);
}

bool Event::SeizeControl() {
    if (!m_pSem) return false;
    struct timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(m_waitSeconds);
    return sem_timedwait(m_pSem, &deadline) == 0;
}

void Event::ReleaseControl() {
    if (m_pSem) sem_post(m_pSem);
}

}  // namespace ksmfp
