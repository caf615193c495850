/*
 * Runs one scanimage batch in a child process and observes it through two channels: page names
 * arriving on a pipe, and the backend's log file. ReadLines is where the pipe is drained and pages
 * get their times, so the waiting loops and the destructor keep calling it. Interrupt records the
 * log size and page count just before the signal; CancelMet and WaitForEnd judge by these marks
 * what happened afterwards, so they belong after it.
 */
#include "scanimage_batch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Polls until the pid file holds a positive number. Giving up returns 0, which makes Started()
// false.
pid_t ReadPid(const std::string& path) {
  const auto end = Clock::now() + kRunGiveUp;
  while (Clock::now() < end) {
    std::ifstream in(path);
    long pid = 0;
    if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return 0;
}

// The launcher in a process group of its own (so that a run given up on
// ends whole), its stdout to `out`; scanimage's pid goes to DIR/pid.
pid_t StartLauncher(const std::string& prefix, const std::string& dir, const BatchCase& c, int sheets, int out) {
  // Running scanimage in the background makes $! its own pid, not the shell's. The pid is written
  // to a temporary name and renamed, so ReadPid cannot see half a number. The final wait keeps the
  // shell alive as long as scanimage.
  const std::string script = "SANE_DEBUG_KESTOVA_DS=2 scanimage --batch=" + dir + "/p%d.pnm --batch-print " +
                             c.scanArgs + " --format=pnm 2>" + dir + "/err.log & echo $! > " + dir +
                             "/pid.tmp && mv " + dir + "/pid.tmp " + dir + "/pid; wait $!";
  const std::string launcher = prefix + "/bin/kestova-scanner-sim";
  const std::string home = dir + "/home";
  mkdir(home.c_str(), 0700);
  std::vector<std::string> args = {launcher};
  if (c.netlink) args.push_back("--netlink");
  args.insert(args.end(),
              {"--home", home, "--device", c.device + ",sheets=" + std::to_string(sheets), "--", "sh", "-c", script});
  const pid_t pid = fork();
  // The parent leaves here, also with -1 when fork failed; the constructor accepts only a positive
  // pid.
  if (pid != 0) return pid;
  setpgid(0, 0);
  setenv("LD_LIBRARY_PATH", (prefix + "/lib/sane").c_str(), 1);
  setenv("SANE_CONFIG_DIR", (prefix + "/etc/sane.d").c_str(), 1);
  dup2(out, STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDERR_FILENO);
  // These pointers refer into the strings of args, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(launcher.c_str(), argv.data());
  // Reached only if execv failed; _exit avoids running the parent's exit handlers and flushing its
  // copied buffers in the child.
  _exit(127);
}

}  // namespace

// Each early return leaves scan_ at 0, and the destructor releases just what was set up by then.
ScanimageBatch::ScanimageBatch(const std::string& prefix, const BatchCase& c, int sheets) {
  char dir[] = "/tmp/ks_cancel_bench_XXXXXX";
  if (!mkdtemp(dir)) return;
  dir_ = dir;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  out_ = fds[0];
  // The child's dup2 clears close-on-exec on its stdout only.
  launcher_ = StartLauncher(prefix, dir_, c, sheets, fds[1]);
  // While the parent held this write end open, the pipe would never report its end.
  close(fds[1]);
  if (launcher_ > 0) scan_ = ReadPid(dir_ + "/pid");
}

ScanimageBatch::~ScanimageBatch() {
  if (launcher_ > 0) {
    const auto end = Clock::now() + kRunGiveUp;
    while (waitpid(launcher_, nullptr, WNOHANG) == 0) {
      if (Clock::now() > end) {
        // The negative pid addresses the whole process group, so the shell and scanimage die with
        // the launcher.
        kill(-launcher_, SIGKILL);
        waitpid(launcher_, nullptr, 0);
        break;
      }
      ReadLines(5);  // a full pipe would hold scanimage up
    }
  }
  if (out_ >= 0) close(out_);
  if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
}

void ScanimageBatch::ReadLines(int timeout_ms) {
  // With the pipe closed the call still sleeps, which keeps the callers' loops from spinning.
  if (out_ < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  pollfd p = {out_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[4096];
  const ssize_t n = read(out_, buf, sizeof buf);
  if (n <= 0) {
    close(out_);
    out_ = -1;
    return;
  }
  // Names that arrive in one read share one time, so two quickly printed pages may show no gap.
  const auto now = Clock::now();
  partial_.append(buf, static_cast<size_t>(n));
  for (size_t eol = partial_.find('\n'); eol != std::string::npos; eol = partial_.find('\n')) {
    // Page names start with the run's folder, as scanimage prints the path it was given; other
    // lines are dropped.
    if (partial_.compare(0, dir_.size(), dir_) == 0) pages_.push_back(now);
    partial_.erase(0, eol + 1);
  }
}

bool ScanimageBatch::WaitForPage(int n, Clock::time_point* when) {
  const auto end = Clock::now() + kRunGiveUp;
  while (PagesPrinted() < n) {
    // The count is checked before the pipe's state, so a page read just before the end still
    // counts.
    if (out_ < 0 || Clock::now() > end) return false;
    ReadLines(100);
  }
  *when = PageTime(n);
  return true;
}

void ScanimageBatch::Interrupt() {
  struct stat st;
  // Measured before the signal is sent, so the line logged for this cancel cannot lie ahead of the
  // offset.
  logOffset_ = stat((dir_ + "/err.log").c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
  logTail_.clear();
  pagesAtInterrupt_ = PagesPrinted();
  kill(scan_, SIGINT);
}

std::string ScanimageBatch::CancelMet() {
  const std::string key = "sane_cancel: met ";
  size_t at = logTail_.find(key);
  if (at == std::string::npos) {
    // Only what was added since the last look: a level-2 log grows fast.
    std::ifstream in(dir_ + "/err.log", std::ios::binary);
    in.seekg(logOffset_);
    std::string more((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The offset moves past what was read while logTail_ keeps the text, so a message split over
    // two looks is joined again.
    logOffset_ += static_cast<long>(more.size());
    logTail_ += more;
    at = logTail_.find(key);
  }
  if (at == std::string::npos) return "";
  const size_t eol = logTail_.find('\n', at);
  // The line is still being written; a later call finds the rest. A full "sane_cancel: met no
  // call" line gives "no call".
  if (eol == std::string::npos) return "";
  return logTail_.substr(at + key.size(), eol - at - key.size());
}

ScanimageBatch::End ScanimageBatch::WaitForEnd(Clock::duration bound, bool until_went_on, Clock::time_point* when) {
  const auto end = Clock::now() + bound;
  // Signal 0 only tests whether the process exists. scanimage is the shell's child, not this
  // process's, so waitpid cannot be used on it.
  while (kill(scan_, 0) == 0) {
    if (Clock::now() > end) return End::kOutlived;
    // Both signs are needed, since a page finished around the signal proves nothing alone. The
    // cheap count comes first and spares reading the log.
    if (until_went_on && PagesPrinted() > pagesAtInterrupt_ && CancelMet() == "no call") return End::kWentOn;
    ReadLines(0);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  *when = Clock::now();
  return End::kGone;
}
