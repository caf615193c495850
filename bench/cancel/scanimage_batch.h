// A scanimage feeder batch under the emulator launcher, run as a user runs
// it: `--batch-print` names each page on stdout once scanimage has written
// it, and the backend's log (level 2) names the call each cancel met.
#ifndef KS_BENCH_SCANIMAGE_BATCH_H
#define KS_BENCH_SCANIMAGE_BATCH_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// No wait of a run lasts longer: a run past it counts as hung.
constexpr std::chrono::seconds kRunGiveUp{120};

// One emulated scanner and how it is scanned.
struct BatchCase {
  std::string device;    // the launcher's device, without its sheet count
  bool netlink;          // the device on the network link instead of USB
  std::string scanArgs;  // scanimage's options besides the batch
};

class ScanimageBatch {
 public:
  // Starts the batch on `sheets` sheets; Started() says whether it runs.
  ScanimageBatch(const std::string& prefix, const BatchCase& c, int sheets);
  // Ends what is left of the run (within a bound) and removes its folder.
  ~ScanimageBatch();
  ScanimageBatch(const ScanimageBatch&) = delete;
  ScanimageBatch& operator=(const ScanimageBatch&) = delete;

  bool Started() const { return scan_ > 0; }
  // Waits until scanimage has printed page n's name; false when it ended
  // first or the wait gave up. `when` is the moment the name was read.
  bool WaitForPage(int n, Clock::time_point* when);
  // The moment page n's name was read (n counted from 1; it must have been).
  Clock::time_point PageTime(int n) const { return pages_[n - 1]; }
  int PagesPrinted() const { return static_cast<int>(pages_.size()); }
  // SIGINT to scanimage, as a Ctrl-C; the backend's log is read from here on.
  void Interrupt();
  // The call the cancel after the last Interrupt met ("sane_start()",
  // "no call", ...) once the backend has logged it, else "".
  std::string CancelMet();
  enum class End { kGone, kWentOn, kOutlived };
  // Waits until scanimage is gone (kGone, `when` the moment it was seen
  // gone), or with `until_went_on` until its batch goes on after the
  // signal: the log says the cancel met no call and a page came after the
  // signal (kWentOn); kOutlived when it ran on for `bound`.
  End WaitForEnd(Clock::duration bound, bool until_went_on, Clock::time_point* when);

 private:
  void ReadLines(int timeout_ms);

  std::string dir_;
  pid_t launcher_ = 0;
  pid_t scan_ = 0;
  int out_ = -1;            // the read end of the launcher's stdout
  std::string partial_;     // a line not yet ended
  std::vector<Clock::time_point> pages_;
  int pagesAtInterrupt_ = 0;
  long logOffset_ = 0;      // where the log is read from
  std::string logTail_;     // what was read of it since the last Interrupt
};

#endif
