#include "os/event.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "user_lock_folder.h"

namespace ksmfp {

namespace {

using Clock = std::chrono::steady_clock;

// The file lock has no timed wait; it is tried again after a pause that
// grows to this.
constexpr long kLongestRetryPauseNs = 10 * 1000 * 1000;
constexpr long kFirstRetryPauseNs = 250 * 1000;

// A regular file of the user's, created 0600 when missing; -1 otherwise.
int openLockFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ended(const std::atomic<std::uint8_t>* endsOn) { return endsOn && endsOn->load() != 0; }

// Tries until `deadline` or until `endsOn` is set; false then. A signal
// only cuts a pause short: the frontend's handler (a cancel on SIGINT, SANE
// allows it) must not turn the wait of the call it interrupted into a busy
// device.
bool takeFileLock(int fd, Clock::time_point deadline, const std::atomic<std::uint8_t>* endsOn) {
    long pauseNs = kFirstRetryPauseNs;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (Clock::now() >= deadline || ended(endsOn)) return false;
        struct timespec pause {0, pauseNs};
        nanosleep(&pause, nullptr);
        pauseNs = std::min(pauseNs * 2, kLongestRetryPauseNs);
    }
}

// The turn among this process's threads, by `deadline`; with `endsOn`
// looked at every few milliseconds.
bool takeThreadTurn(sem_t* turn, Clock::time_point deadline, const std::atomic<std::uint8_t>* endsOn) {
    for (;;) {
        auto until = deadline;
        if (endsOn) until = std::min(until, Clock::now() + std::chrono::nanoseconds(kLongestRetryPauseNs));
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()).count();
        struct timespec at {};
        clock_gettime(CLOCK_REALTIME, &at);
        const long long ns = at.tv_nsec + std::max<long long>(left, 0);
        at.tv_sec += static_cast<time_t>(ns / 1000000000);
        at.tv_nsec = static_cast<long>(ns % 1000000000);
        if (sem_timedwait(turn, &at) == 0) return true;
        if (errno != EINTR && errno != ETIMEDOUT) return false;
        if (Clock::now() >= deadline || ended(endsOn)) return false;
    }
}

}  // namespace

Event::Event(const char* name, unsigned waitSeconds) : Event(name, waitSeconds, kslock::UserLockFolder()) {}

Event::Event(const char* name, unsigned waitSeconds, const std::string& folder)
    : m_path(folder + name), m_waitSeconds(waitSeconds) {
    sem_init(&m_threads, 0, 1);
    if (kslock::PreparePrivateFolder(folder)) m_fd = openLockFile(m_path);
}

Event::~Event() {
    if (m_fd >= 0) close(m_fd);  // gives the lock back if it is still held
    sem_destroy(&m_threads);
}

bool Event::SeizeControl(const std::atomic<std::uint8_t>* endsOn) {
    const auto end = Clock::now() + std::chrono::seconds(m_waitSeconds);
    if (!takeThreadTurn(&m_threads, end, endsOn)) return false;
    if (m_fd < 0) return true;
    // The file lock gets what is left of the same wait.
    if (takeFileLock(m_fd, end, endsOn)) return true;
    sem_post(&m_threads);
    return false;
}

void Event::ReleaseControl() {
    if (m_fd >= 0) flock(m_fd, LOCK_UN);
    sem_post(&m_threads);
}

}  // namespace ksmfp
