/*
 * Starts a command with an edited copy of this process's environment and blocks until it ends,
 * then turns its wait status into a shell-style exit code. The merged environment is built first;
 * the child's pid then goes into a global that a signal handler reads to pass signals on. That
 * global holds one pid, so the code serves one child at a time.
 */
#include "launcher/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace emu {
namespace {

// Zero means there is no child to signal. The type is one that a handler may read while the main
// flow writes it.
volatile sig_atomic_t g_child = 0;

void forward(int sig) {
    if (g_child > 0) ::kill(pid_t(g_child), sig);
}

std::vector<std::string> buildEnvironment(const EnvironmentChanges& changes) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) vars[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    for (const auto& [name, value] : changes) {
        auto it = vars.find(name);
        // The added library goes in front: "new.so" with "old.so" already set gives
        // "new.so:old.so". ASAN_OPTIONS is extended at its end instead, because a later option
        // overrides an earlier one.
        if (name == "LD_PRELOAD" && it != vars.end() && !it->second.empty())
            it->second = value + ":" + it->second;
        else if (name == "ASAN_OPTIONS" && it != vars.end() && !it->second.empty())
            it->second += ":" + value;
        else
            vars[name] = value;
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

}  // namespace

int runChild(const std::vector<std::string>& command, const EnvironmentChanges& env) {
    std::vector<std::string> envText = buildEnvironment(env);
    std::vector<char*> argv, envp;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number rather than setting errno, so rc itself goes to
    // strerror. The command must hold at least the program name, which is looked up in PATH.
    int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
    if (rc != 0) {
        std::fprintf(stderr, "kestova-scanner-sim: cannot run %s: %s\n", argv[0], std::strerror(rc));
        return 127;
    }
    g_child = pid;
    struct sigaction sa {};
    sa.sa_handler = forward;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    int status = 0;
    // A forwarded signal interrupts waitpid, as the handlers are installed without SA_RESTART.
    // Without the retry the launcher would go on while the child is still running.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once the child is reaped its pid may be given to another process, so the handler must stop
    // using it.
    g_child = 0;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace emu
