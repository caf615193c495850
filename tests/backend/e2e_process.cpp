/*
 * Starts a command in a forked child, collects what it prints through one pipe and ends it at a
 * deadline. The test helpers build on each other: the emulator command line wraps the frontend's
 * command, the frontend environment points it at the installed tree, and both go to RunProcess.
 * Its result then goes to the line filter that the tests match against.
 */
#include "e2e_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// The monotonic clock keeps a change of the system time from stretching or cutting a deadline.
long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd) {
  dup2(out_fd, STDOUT_FILENO);
  dup2(out_fd, STDERR_FILENO);
  // putenv keeps the pointer it is given, so each entry needs a copy that lives until the exec. A
  // later entry replaces an earlier one of the same name.
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  setpgid(0, 0);  // its own group, so a time-out ends the whole tree
  execvp(args[0], args.data());
  // 127 is the shell's code for a command that could not be run; _exit skips the exit handlers
  // inherited from the test process.
  _exit(127);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeout_seconds) {
  ProcessResult result{-1, ""};
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ExecChild(argv, env, fds[1]);
  }
  // While the parent held this write end, the read below would never see end of file.
  close(fds[1]);
  const long deadline = NowMs() + timeout_seconds * 1000L;
  bool timed_out = false;
  char buf[4096];
  for (;;) {
    const long left = deadline - NowMs();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p = {fds[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0) continue;
    // A wait that ran out goes back to the deadline test, the one place that sets timed_out.
    if (r == 0) continue;
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    result.output.append(buf, static_cast<size_t>(n));
  }
  if (timed_out && pid > 0) kill(-pid, SIGKILL);
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  // A child ended by a signal also leaves exit_code at -1.
  if (!timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (timed_out) result.output += "\n[killed at the time limit]\n";
  return result;
}

std::string TestPrefix() { return KS_TEST_PREFIX_DIR; }

std::vector<std::string> FrontendEnvironment() {
  const std::string prefix = TestPrefix();
  std::vector<std::string> env = {
      "LD_LIBRARY_PATH=" + prefix + "/lib/sane",
      "SANE_CONFIG_DIR=" + prefix + "/etc/sane.d",
  };
  // The frontends are not built with the sanitizers; an instrumented backend
  // needs their runtime loaded first.
  const std::string preload = KS_SANITIZER_PRELOAD;
  if (!preload.empty()) {
    env.push_back("LD_PRELOAD=" + preload);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  }
  return env;
}

std::vector<std::string> EmulatorCommandLine(const std::vector<std::string>& devices,
                                             const std::vector<std::string>& command) {
  std::vector<std::string> argv = {TestPrefix() + "/bin/kestova-scanner-sim"};
  for (size_t i = 0; i < devices.size(); ++i) {
    // Launcher options pass through as they are; anything else names a device.
    if (devices[i].rfind("--", 0) == 0) {
      argv.push_back(devices[i]);
      // An option takes the next element as its value: {"ZOD50", "--sheets-left", "/d/left"}
      // becomes --device ZOD50 --sheets-left /d/left.
      if (i + 1 < devices.size()) argv.push_back(devices[++i]);
      continue;
    }
    argv.push_back("--device");
    argv.push_back(devices[i]);
  }
  argv.push_back("--");
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

ProcessResult RunUnderEmulator(const std::vector<std::string>& devices, const std::vector<std::string>& command,
                               const std::vector<std::string>& extra_env, int timeout_seconds) {
  const std::vector<std::string> argv = EmulatorCommandLine(devices, command);
  std::vector<std::string> env = FrontendEnvironment();
  // Appended last, so that a caller's entry overrides a default of the same name.
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return RunProcess(argv, env, timeout_seconds);
}

// A line holding the needle twice is returned once, so the size counts lines, not matches.
std::vector<std::string> LinesWith(const std::string& output, const std::string& needle) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  return lines;
}

::testing::AssertionResult ListsOption(const std::string& device, const std::string& needle) {
  const ProcessResult r = RunUnderEmulator({device}, {"scanimage", "-A"});
  if (r.exit_code == 0 && !LinesWith(r.output, needle).empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "scanimage -A (exit " << r.exit_code << ") lists no \"" << needle
                                       << "\":\n" << r.output;
}
