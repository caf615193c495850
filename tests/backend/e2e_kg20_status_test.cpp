// What scanimage reports for each fault the emulated KG20 can be given:
// every one reaches the frontend as its own SANE status (a cover as a
// cover, a jam as a jam), faults the protocol recovers from scan every
// sheet. And when the multifunction driver has to go on without its job
// lock, the backend says so at the log level it prints by default.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "e2e_scan_folder.h"
#include "local_user.h"

namespace {

constexpr int kSheets = 2;
constexpr uid_t kOtherUser = 65534;
const char kLockOff[] = "the multifunction driver's job lock is off";

// The line scanimage ends with for each status; GOOD ends the batch as an
// empty feeder does, after every sheet.
struct FaultCase {
  const char* keys;    // KG20 launcher keys
  const char* source;
  const char* status;  // the status text scanimage prints
  int pages;
};

const FaultCase kFaults[] = {
    {"sheets=0", "ADF Front", "Document feeder out of documents", 0},
    {"jam_on_pick=1", "ADF Front", "Document feeder jammed", 0},
    {"jam_on_pick=2", "ADF Front", "Document feeder jammed", 1},
    {"jam_in_sheet=1", "ADF Front", "Document feeder jammed", 0},
    {"multifeed_sheet=2", "ADF Front", "Document feeder jammed", 1},
    {"cover_open=1", "ADF Front", "Scanner cover is open", 0},
    {"flatbed_cover_open=1", "Flatbed", "Scanner cover is open", 0},
    {"light=off,warmup_reads=100", "ADF Front", "Device busy", 0},
    {"light=off", "ADF Front", "Document feeder out of documents", kSheets},
    {"disconnect_after=70", "ADF Front", "Error during device I/O", 0},
    {"error_status=@0x16:2014", "ADF Front", "Scanner cover is open", 0},
    {"error_status=@0x16:2026", "ADF Front", "Scanner cover is open", 0},
    {"error_status=@0x16:3007", "Flatbed", "Scanner cover is open", 0},
    {"error_status=@0x1000:2013", "ADF Front", "Document feeder jammed", 0},
    {"error_status=@0x1000", "ADF Front", "Error during device I/O", 0},
    {"bad_check_code=@0x1000", "ADF Front", "Document feeder out of documents", kSheets},
    {"bad_check_code_twice=@0x1000", "ADF Front", "Error during device I/O", 0},
    {"bad_data_check_code=@0x1000", "ADF Front", "Error during device I/O", 0},
    {"bad_status_id=@0x1000", "ADF Front", "Error during device I/O", 0},
    {"oversize_grant=@0x1000", "ADF Front", "Error during device I/O", 0},
    {"zlp_before_status=@0x1000:5", "ADF Front", "Document feeder out of documents", kSheets},
    {"zlp_before_status=@0x1000:6", "ADF Front", "Error during device I/O", 0},
    {"short_pass=@0x1000", "ADF Front", "Document feeder out of documents", kSheets},
};

TEST(Kg20Faults, EachFaultReachesScanimageAsItsOwnStatus) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.keys);
    std::system(("rm -f '" + dir + "'/p*.pnm").c_str());
    const std::string device = "KG20,sheets=" + std::to_string(kSheets) + "," + c.keys;
    const ProcessResult r =
        RunUnderEmulator(Devices(dir, {device}), {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm",
                                                  "--source", c.source, "--resolution", "150", "--mode", "Gray"},
                         {}, 180);
    ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
    EXPECT_EQ(LinesWith(r.output, std::string("sane_start: ") + c.status).size(), 1u) << r.output;
    EXPECT_EQ(BatchFiles(dir).size(), static_cast<size_t>(c.pages)) << r.output;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Opens the KG20 with the runtime folder given and no log level asked for.
ProcessResult OpenWithRuntimeFolder(const std::string& dir, const std::string& runtime) {
  return RunUnderEmulator(Devices(dir, {"KG20"}),
                          {"sh", "-c", "scanimage -d \"$(scanimage -f '%d%n' | head -n 1)\" -n"},
                          {"XDG_RUNTIME_DIR=" + runtime, "SANE_DEBUG_KESTOVA_DS="}, 120);
}

// The driver's locks live in the user's runtime folder. Someone else's
// folder in their place, open to all with a lock held in it, leaves the
// driver without its job lock: the backend tells the user, by default.
TEST(Kg20JobLock, SomeoneElsesLockFolderIsReportedAtTheDefaultLogLevel) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string runtime = dir + "/run";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);

  const ProcessResult own = OpenWithRuntimeFolder(dir, runtime);
  EXPECT_EQ(own.exit_code, 0) << own.output;
  EXPECT_TRUE(LinesWith(own.output, kLockOff).empty()) << own.output;
  struct stat st {};
  ASSERT_EQ(lstat((runtime + "/ksmfp").c_str(), &st), 0) << "the locks live in the runtime folder";
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::system(("rm -rf '" + runtime + "/ksmfp'").c_str());

  const std::string theirs = runtime + "/ksmfp";
  ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
  chmod(theirs.c_str(), 0777);
  ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
  const int held = open((theirs + "/Global\\CKG10Event").c_str(), O_CREAT | O_RDWR, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const ProcessResult squatted = OpenWithRuntimeFolder(dir, runtime);
  close(held);
  EXPECT_EQ(squatted.exit_code, 0) << squatted.output;
  const std::vector<std::string> lines = LinesWith(squatted.output, kLockOff);
  ASSERT_EQ(lines.size(), 1u) << squatted.output;
  EXPECT_NE(lines[0].find(theirs), std::string::npos) << lines[0];
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Without a private runtime folder (root, saned, a cron job) the locks live
// in the user's home folder, where no one else can make anything. Another
// user who made first every other folder the locks could live in (the
// shared one they once had, the runtime folder that is not private, each
// open to all with the job lock held in it) switches nothing off. The scan
// runs as a user of the test's own, whose home folder the password database
// names: the home of the user who runs the tests is shared with every other
// run on the machine.
TEST(Kg20JobLock, AnotherUsersFoldersLeaveTheLockOnWithoutAPrivateRuntimeFolder) {
  kstest::LocalUser user;
  if (!user.made()) SKIP_WITHOUT_SECOND_USER(user.why());
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const std::string runtime = dir + "/run";
  const std::string shared = "/dev/shm/ksmfp-" + std::to_string(user.uid());
  std::system(("rm -rf '" + shared + "'").c_str());
  ASSERT_EQ(mkdir(runtime.c_str(), 0777), 0);  // the other user's, open to all
  ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
  ASSERT_EQ(chown(runtime.c_str(), kOtherUser, kOtherUser), 0);
  // The other user's own process makes them and holds the lock in each.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  if (other == 0) {
    close(ready[0]);
    if (!kstest::RunAs(kOtherUser, kOtherUser)) _exit(1);
    for (const std::string& f : {shared, runtime + "/ksmfp"}) {
      if (mkdir(f.c_str(), 0777) != 0 || chmod(f.c_str(), 0777) != 0) _exit(2);
      const int fd = open((f + "/Global\\CKG10Event").c_str(), O_CREAT | O_RDWR, 0666);
      if (fd < 0 || fchmod(fd, 0666) != 0 || flock(fd, LOCK_EX) != 0) _exit(3);
    }
    const char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(4);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  const bool made = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  ProcessResult r{-1, ""};
  const std::vector<std::string> devices = Devices(dir, {"KG20"});
  if (made && user.hand(dir + "/home")) {
    std::vector<std::string> argv = {"setpriv", "--reuid=" + std::to_string(user.uid()),
                                     "--regid=" + std::to_string(user.gid()), "--clear-groups"};
    const std::vector<std::string> scan =
        EmulatorCommandLine(devices, {"sh", "-c", "scanimage -d \"$(scanimage -f '%d%n' | head -n 1)\" -n"});
    argv.insert(argv.end(), scan.begin(), scan.end());
    std::vector<std::string> env = FrontendEnvironment();
    env.insert(env.end(), {"XDG_RUNTIME_DIR=" + runtime, "SANE_DEBUG_KESTOVA_DS="});
    r = RunProcess(argv, env, 120);
  }
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  std::system(("rm -rf '" + shared + "' '" + dir + "'").c_str());
  ASSERT_TRUE(made) << "the other user could not make the folders";
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(LinesWith(r.output, kLockOff).empty()) << r.output;
  struct stat st {};
  ASSERT_EQ(lstat((user.home() + "/.ksmfp").c_str(), &st), 0) << "the locks live in the home folder";
  EXPECT_EQ(st.st_uid, user.uid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
