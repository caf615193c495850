/*
 * Runs the launcher as a child process with a temporary home folder of its own. The child's life
 * hangs on a pipe: while this side holds the write end in release_, the waiting command sees no
 * end of input. Destruction closes that end, reaps the child and only then deletes the folder.
 * Failures are left as text in error_.
 */
#include "launcher_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string MakeFolder()
{
    char path[] = "/tmp/bench_stack_home_XXXXXX";
    return mkdtemp(path) != nullptr ? path : "";
}

}  // namespace

LauncherPeer::LauncherPeer(const std::string& launcher, const std::string& deviceSpec)
{
    home_ = MakeFolder();
    int fds[2] = {-1, -1};
    // Close-on-exec keeps the child from inheriting the write end, which would stop `cat` from
    // ever seeing end of file. The copy made on its standard input does not carry the flag.
    if (home_.empty() || pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no run folder or pipe";
        return;
    }
    release_ = fds[1];
    // `cat` ends once the benchmark closes its end of the pipe.
    const std::vector<std::string> args = {launcher, "--netlink", "--device", deviceSpec, "--home", home_, "--",
                                           "cat"};
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, launcher.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        pid_ = -1;
        error_ = "cannot start " + launcher;
        return;
    }
    // The launcher writes TLK.json before it starts the command.
    const std::string tlk = home_ + "/Documents/TLK/TLK.json";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(tlk) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // After a timeout pid_ stays set, so the destructor still ends the launcher. HOME changes for
    // this whole process, and only on success.
    if (!std::filesystem::exists(tlk))
        error_ = "the launcher wrote no TLK.json";
    else
        setenv("HOME", home_.c_str(), 1);
}

LauncherPeer::~LauncherPeer()
{
    stop();
    if (!home_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
}

void LauncherPeer::stop()
{
    if (release_ >= 0)
        close(release_);
    release_ = -1;
    if (pid_ <= 0)
        return;
    int status = 0;
    // Bounded: a launcher that does not end in ten seconds is killed.
    for (int i = 0; i < 1000 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the loop already reaped the child, this returns -1 rather than 0, and no signal goes to a
    // pid that may since belong to another process.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}
