/*
 * Finds the process behind a new connection by scanning this process's own open sockets, and tells
 * from signal 0 and /proc whether a process still runs. identifyNewHost remembers the sockets
 * present at each call, so its answer depends on being called once per new connection; the other
 * functions keep no state.
 */
#include "host_processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace emu {
namespace {

std::mutex gLock;
std::set<ino_t> gSeen;  // sockets already handed to a connection

}  // namespace

pid_t identifyNewHost() {
    std::lock_guard<std::mutex> lock(gLock);
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return 0;
    std::set<ino_t> present;
    ino_t newest = 0;
    pid_t host = 0;
    while (dirent* e = readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // Skips "." and ".." and the descriptor that opendir itself uses.
        if (end == e->d_name || *end != '\0' || fd == dirfd(fds)) continue;
        struct stat st;
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        // Recorded before the filters below, so sockets of other kinds also count as seen next
        // time.
        present.insert(st.st_ino);
        if (gSeen.count(st.st_ino)) continue;
        int domain = 0;
        socklen_t domainSize = sizeof domain;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(int(fd), SOL_SOCKET, SO_DOMAIN, &domain, &domainSize) != 0 || domain != AF_UNIX) continue;
        if (getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) continue;
        if (peer.pid <= 0 || peer.pid == getpid()) continue;
        // Socket inodes are numbered in creation order: the connection just
        // accepted is the newest one not handed out yet.
        if (st.st_ino > newest) {
            newest = st.st_ino;
            host = peer.pid;
        }
    }
    closedir(fds);
    gSeen.swap(present);  // closed sockets are forgotten, present ones seen
    return host;
}

bool hostEnded(pid_t pid) {
    if (pid <= 0) return false;
    // Signal 0 only tests for existence. Other errors, such as EPERM, mean that the process
    // exists, so the check goes on.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return true;
    char state = 0;
    // "pid (comm) state": the command may hold blanks and parentheses.
    char line[512];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return true;
    const char* close = nullptr;
    // The last parenthesis counts: in "7 (a) b) S 1" the state is S.
    for (const char* p = line; *p; ++p)
        if (*p == ')') close = p;
    if (close && close[1] == ' ') state = close[2];
    // A zombie still answers kill, so its state has to be read.
    return state == 'Z' || state == 'X';
}

size_t runningHosts(const std::vector<pid_t>& pids, pid_t self) {
    size_t running = 0;
    for (pid_t pid : pids)
        if (pid > 0 && pid != self && !hostEnded(pid)) ++running;
    return running;
}

}  // namespace emu
