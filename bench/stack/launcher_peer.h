// The emulated ZOD50 on the network link in a process of its own: the
// launcher (kestova-scanner-sim --netlink) running a command that waits
// until the benchmark lets it end, so that the emulator's peak memory is
// measured apart from the stack's.
#ifndef KS_BENCH_STACK_LAUNCHER_PEER_H
#define KS_BENCH_STACK_LAUNCHER_PEER_H

#include <sys/types.h>

#include <string>

class LauncherPeer {
public:
    // `deviceSpec`: the launcher's --device text ("ZOD50,sheets=20").
    LauncherPeer(const std::string& launcher, const std::string& deviceSpec);
    ~LauncherPeer();  // lets the launcher end and waits for it
    LauncherPeer(const LauncherPeer&) = delete;
    LauncherPeer& operator=(const LauncherPeer&) = delete;

    // Empty when the peer is up and HOME names its TLK.json.
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    const std::string& home() const { return home_; }

private:
    void stop();

    pid_t pid_ = -1;
    int release_ = -1;  // the waiting command's standard input
    std::string home_;
    std::string error_;
};

#endif
