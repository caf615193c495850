// The lock behind the job lock and the log lock: one holder at a time across
// processes and threads, waits that end, a lock that dies with a killed
// holder, and one that only its user can create or get in the way of.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/ckg10.h"
#include "device_profile.h"
#include "fake_mfp_device.h"
#include "os/event.h"
#include "local_user.h"
#include "user_lock_folder.h"

using ksmfp::Event;

namespace {

constexpr const char* kJobLockName = "Global\\CKG10Event";
constexpr uid_t kOtherUser = 65534;

// A private folder of the test's own, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        char dir[] = "/tmp/ksmfp_lock_XXXXXX";
        path_ = mkdtemp(dir) ? std::string(dir) + "/" : "";
    }
    ~TempFolder() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A child that runs `body` forever once it has said it started.
pid_t startChild(const std::function<void(int ready)>& body) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        body(ready[1]);
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ssize_t n = read(ready[0], &c, 1);
    close(ready[0]);
    return n == 1 ? child : -1;
}

void say(int fd) {
    char c = 'r';
    ssize_t w = write(fd, &c, 1);
    (void)w;
}

void killAndReap(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

// A driver that can start against the scripted device.
bool driverStarts() {
    ksmfp::test::FakeMfpDevice dev;
    dev.deviceInformation = ksmfp::test::deviceInformation();
    dev.nvram = ksmfp::test::nvramStream();
    CKG10 driver(dev.transport());
    return driver.deviceFound() && driver.InitializeDriver() && driver.InitializeScanner();
}

using kstest::InChild;
using kstest::LocalUser;

bool runAs(uid_t uid) { return kstest::RunAs(uid, uid); }

// The home folder the password database gives this process's user.
std::string homeOfThisUser() {
    const passwd* pw = getpwuid(geteuid());
    std::string home = pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
    if (home.empty() || home.back() != '/') home += '/';
    return home;
}

}  // namespace

TEST(Event, OneHolderAtATimeAndWaitsEnd) {
    TempFolder f;
    Event a("lock", 1, f.path()), b("lock", 1, f.path());
    ASSERT_TRUE(a.isOpen());
    ASSERT_TRUE(a.SeizeControl());
    EXPECT_FALSE(b.SeizeControl());  // held: the wait ends without it
    a.ReleaseControl();
    EXPECT_TRUE(b.SeizeControl());
    // Another process waits for it as well.
    EXPECT_EQ(InChild([&] {
                  Event c("lock", 1, f.path());
                  return c.SeizeControl() ? 1 : 0;
              }),
              0);
    b.ReleaseControl();
    EXPECT_EQ(InChild([&] {
                  Event c("lock", 1, f.path());
                  return c.SeizeControl() ? 1 : 0;
              }),
              1);
}

TEST(Event, ThreadsSharingOneLockTakeTurns) {
    TempFolder f;
    Event lock("lock", 1, f.path());
    ASSERT_TRUE(lock.SeizeControl());
    bool second = true;
    std::thread other([&] { second = lock.SeizeControl(); });
    other.join();
    EXPECT_FALSE(second);  // the same file lock, but not the same turn
    lock.ReleaseControl();
    std::thread again([&] {
        second = lock.SeizeControl();
        if (second) lock.ReleaseControl();
    });
    again.join();
    EXPECT_TRUE(second);
}

void noteSignal(int) {}

// A frontend's signal handler (SANE lets it cancel from one) interrupts a
// wait for the lock: the wait goes on and gets the lock once it is free,
// instead of reporting a busy device. Signals of both kinds of handler,
// with and without restart, land in the wait of the other holder's lock
// and of this object's own turn.
TEST(Event, ASignalDoesNotEndTheWait) {
    TempFolder f;
    Event holder("lock", 5, f.path()), waiter("lock", 5, f.path());
    for (int flags : {0, SA_RESTART}) {
        struct sigaction sa {}, old {};
        sa.sa_handler = noteSignal;
        sa.sa_flags = flags;
        sigaction(SIGUSR1, &sa, &old);
        ASSERT_TRUE(holder.SeizeControl());
        std::atomic<int> got{-1};
        std::thread wait([&] {
            got = waiter.SeizeControl() ? 1 : 0;
            if (got == 1) waiter.ReleaseControl();
        });
        for (int i = 0; i < 10 && got.load() < 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(wait.native_handle(), SIGUSR1);
        }
        EXPECT_EQ(got.load(), -1) << "the wait ended while the lock was held";
        holder.ReleaseControl();
        wait.join();
        EXPECT_EQ(got.load(), 1) << "flags " << flags;
        sigaction(SIGUSR1, &old, nullptr);
    }
}

// XDG_RUNTIME_DIR set to a value (or unset: empty) for one test, and put
// back after it.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const std::string& value) {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (had_)
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool had_ = false;
    std::string old_;
};

// The lock folder and a lock in it are the user's and closed to everyone
// else, and the lock file is kept after its object is closed, free again.
// Runs in a child too: 0 when all holds, else the failed check's number,
// named on standard error.
int LockIsPrivateAndKeptAfterClose(const std::string& folder) {
    auto failed = [](int check, const std::string& what) {
        std::fprintf(stderr, "check %d failed: %s\n", check, what.c_str());
        return check;
    };
    if (kslock::UserLockFolder() != folder) return failed(1, "the lock folder is " + kslock::UserLockFolder());
    const std::string name = "ksmfpTestLock" + std::to_string(getpid());
    struct stat st {};
    {
        Event a(name.c_str(), 1);
        if (!a.isOpen() || a.path() != folder + name) return failed(2, "the lock is " + a.path());
        if (lstat(folder.substr(0, folder.size() - 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            (st.st_mode & 077) != 0 || st.st_uid != geteuid())
            return failed(3, "the folder is not a folder of the user's alone");
        if (lstat(a.path().c_str(), &st) != 0 || (st.st_mode & 077) != 0) return failed(4, "the lock file is open");
        if (!a.SeizeControl()) return failed(5, "the lock could not be taken");
    }
    if (stat((folder + name).c_str(), &st) != 0) return failed(6, "the lock file went with its object");
    Event again(name.c_str(), 1);
    if (!again.SeizeControl()) return failed(7, "closing did not give the lock back");
    again.ReleaseControl();
    unlink((folder + name).c_str());
    return 0;
}

TEST(Event, PrivateToTheUserAndKeptAfterClose) {
    TempFolder runtime;  // private to the user, as the login manager makes it
    RuntimeFolder env(runtime.path());
    EXPECT_EQ(LockIsPrivateAndKeptAfterClose(runtime.path() + "ksmfp/"), 0);
}

// Without a runtime folder (root, saned, a cron job) the same in the home
// folder that the password database gives the user, whatever HOME says.
// The user is one of the test's own, so that the home folder of the user
// who runs the tests, shared with every other run, is left alone.
TEST(Event, PrivateToTheUserInTheHomeFolderWithoutARuntimeFolder) {
    LocalUser user;
    if (!user.made()) SKIP_WITHOUT_SECOND_USER(user.why());
    EXPECT_EQ(InChild([&] {
                  if (!user.become()) return 10;
                  unsetenv("XDG_RUNTIME_DIR");
                  setenv("HOME", "/tmp", 1);  // not where the locks are looked for
                  return LockIsPrivateAndKeptAfterClose(user.home() + "/.ksmfp/");
              }),
              0);
}

// With a runtime folder of the user's own the locks live in it, where no
// one else can place anything: a shared folder that another user took
// first no longer matters. The lock still orders the user's processes.
TEST(Event, LocksLiveInTheUsersRuntimeFolder) {
    TempFolder runtime;  // private to the user, as the login manager makes it
    RuntimeFolder env(runtime.path());
    EXPECT_EQ(kslock::UserLockFolder(), runtime.path() + "ksmfp/");
    Event held(kJobLockName, 1);
    ASSERT_TRUE(held.isOpen()) << held.path();
    EXPECT_EQ(held.path(), runtime.path() + "ksmfp/" + kJobLockName);
    struct stat st {};
    ASSERT_EQ(lstat((runtime.path() + "ksmfp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(held.SeizeControl());
    EXPECT_EQ(InChild([] {
                  Event other(kJobLockName, 1);
                  return other.isOpen() && !other.SeizeControl() ? 0 : 1;
              }),
              0)
        << "another process of the user got in while the lock was held";
    held.ReleaseControl();
}

// A runtime folder that is not the user's private one is not used: the
// locks live in the user's home folder instead, the same one whatever HOME
// says.
TEST(Event, ARuntimeFolderOpenToOthersIsPassedOver) {
    TempFolder runtime;
    chmod(runtime.path().c_str(), 0777);
    RuntimeFolder env(runtime.path());
    const std::string inHome = homeOfThisUser() + ".ksmfp/";
    EXPECT_EQ(kslock::UserLockFolder(), inHome);
    RuntimeFolder relative("run/user");
    EXPECT_EQ(kslock::UserLockFolder(), inHome);
    const char* home = std::getenv("HOME");
    const std::string oldHome = home != nullptr ? home : "";
    setenv("HOME", runtime.path().c_str(), 1);
    EXPECT_EQ(kslock::UserLockFolder(), inHome);
    setenv("HOME", oldHome.c_str(), 1);
}

// Someone else's folder where the locks belong, open to all with a lock
// held in it: the lock is off, and the reason names the folder.
TEST(Event, SomeoneElsesFolderInItsPlaceTurnsTheLockOffAndSaysWhere) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
    TempFolder runtime;
    const std::string folder = runtime.path() + "ksmfp/";
    mkdir(folder.c_str(), 0777);
    chmod(folder.c_str(), 0777);
    ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    const int theirs = open((folder + kJobLockName).c_str(), O_CREAT | O_RDWR, 0666);
    ASSERT_GE(theirs, 0);
    ASSERT_EQ(flock(theirs, LOCK_EX), 0);
    RuntimeFolder env(runtime.path());
    Event lock(kJobLockName, 1);
    EXPECT_FALSE(lock.isOpen());
    std::string why;
    EXPECT_EQ(kslock::PreparedUserLockFolder(&why), "");
    EXPECT_NE(why.find(folder), std::string::npos) << why;
    close(theirs);
}

// Folders the lock must not live in. Without a lock the driver goes on:
// the turn among the process's own threads is all that is left, and it is
// never busy.
struct RefusedFolder {
    const char* name;
    std::function<void(const std::string& folder)> make;
    bool needsRoot;
};

class EventRefusesFolder : public ::testing::TestWithParam<RefusedFolder> {};

TEST_P(EventRefusesFolder, AndGoesOnWithoutTheLock) {
    const RefusedFolder& c = GetParam();
    if (c.needsRoot && geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
    TempFolder t;
    const std::string folder = t.path() + "locks/";
    c.make(folder);
    Event a("lock", 1, folder), b("lock", 1, folder);
    EXPECT_FALSE(a.isOpen());
    struct stat st {};
    EXPECT_NE(stat((folder + "lock").c_str(), &st), 0) << "a lock file was made in it";
    EXPECT_TRUE(a.SeizeControl());
    EXPECT_TRUE(b.SeizeControl());
    b.ReleaseControl();
    a.ReleaseControl();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventRefusesFolder,
    ::testing::Values(
        RefusedFolder{"openToOthers", [](const std::string& f) { mkdir(f.c_str(), 0700), chmod(f.c_str(), 0777); },
                      false},
        RefusedFolder{"readableByOthers", [](const std::string& f) { mkdir(f.c_str(), 0700), chmod(f.c_str(), 0755); },
                      false},
        RefusedFolder{"aLink",
                      [](const std::string& f) {
                          const std::string real = f.substr(0, f.size() - 1) + ".real";
                          mkdir(real.c_str(), 0700);
                          symlink(real.c_str(), f.substr(0, f.size() - 1).c_str());
                      },
                      false},
        RefusedFolder{"aFile",
                      [](const std::string& f) {
                          int fd = open(f.substr(0, f.size() - 1).c_str(), O_CREAT | O_WRONLY, 0600);
                          close(fd);
                      },
                      false},
        RefusedFolder{"someoneElses",
                      [](const std::string& f) {
                          mkdir(f.c_str(), 0700);
                          if (chown(f.c_str(), kOtherUser, kOtherUser) != 0) ADD_FAILURE() << "chown";
                      },
                      true}),
    [](const ::testing::TestParamInfo<RefusedFolder>& i) { return std::string(i.param.name); });

// A holder killed at any point gives the lock back with its end: the next
// process takes it at once (a wait of a second would do, the driver's
// lock waits a minute).
TEST(Event, KilledHolderGivesTheLockBack) {
    TempFolder f;
    struct Point {
        const char* name;
        std::function<void(int ready)> child;
    };
    const std::vector<Point> points = {
        {"holding", [&](int ready) {
             Event lock("lock", 60, f.path());
             if (lock.SeizeControl()) say(ready);
             pause();
         }},
        {"waiting behind another holder", [&](int ready) {
             Event held("lock", 60, f.path()), waiting("lock", 60, f.path());
             held.SeizeControl();
             say(ready);
             waiting.SeizeControl();
         }},
        {"taking and giving back", [&](int ready) {
             Event lock("lock", 60, f.path());
             say(ready);
             for (;;) {
                 if (lock.SeizeControl()) lock.ReleaseControl();
             }
         }},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        pid_t child = startChild(p.child);
        ASSERT_GT(child, 0);
        usleep(20 * 1000);
        killAndReap(child);
        Event next("lock", 1, f.path());
        EXPECT_TRUE(next.SeizeControl());
        next.ReleaseControl();
    }
}

TEST(JobLock, SecondProcessWaitsForTheHolder) {
    // The driver's own lock, taken here as another process would hold it.
    Event held(kJobLockName, 5);
    ASSERT_TRUE(held.SeizeControl());
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ksmfp::test::FakeMfpDevice dev;
        char c = 'r';
        ssize_t w = write(ready[1], &c, 1);
        CKG10 driver(dev.transport());  // takes the job lock while it searches
        c = driver.deviceFound() ? 'y' : 'n';
        w = write(done[1], &c, 1);
        (void)w;
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // While the lock is held the child cannot have finished its search.
    usleep(300 * 1000);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
    held.ReleaseControl();
    ASSERT_EQ(read(done[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// A driver process killed at several points of its start-up: the next one
// finds the job lock free.
TEST(JobLock, KilledDriverLeavesTheLockFree) {
    for (int delayMs : {0, 1, 3, 10, 30}) {
        SCOPED_TRACE(delayMs);
        pid_t child = startChild([](int ready) {
            say(ready);
            for (;;) driverStarts();
        });
        ASSERT_GT(child, 0);
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        killAndReap(child);
        Event probe(kJobLockName, 1);
        ASSERT_TRUE(probe.SeizeControl());
        probe.ReleaseControl();
        EXPECT_TRUE(driverStarts());
    }
}

// Another local user can neither take a user's lock nor get in its way nor
// switch it off: not with a semaphore under the name the lock once had, not
// by making first every folder the lock may live in (the shared one it once
// had, a runtime folder that is not the user's private one), and not in the
// user's home, where only the user may make anything. The user's lock is
// on, in the home folder, and orders the user's processes.
TEST(JobLock, AnotherUserCannotMakeTheUserBusyNorSwitchTheLockOff) {
    LocalUser user;
    if (!user.made()) SKIP_WITHOUT_SECOND_USER(user.why());
    const std::string oldName = std::string("/") + kJobLockName + "." + std::to_string(user.uid());
    sem_t* taken = sem_open(oldName.c_str(), O_CREAT | O_RDWR, 0666, 0);  // count 0: held for ever
    ASSERT_NE(taken, SEM_FAILED);
    const std::string shared = "/dev/shm/ksmfp-" + std::to_string(user.uid()) + "/";
    std::system(("rm -rf '" + shared + "'").c_str());
    TempFolder theirs;  // the other user's folder, open to all, as a runtime folder
    ASSERT_EQ(chmod(theirs.path().c_str(), 0777), 0);
    ASSERT_EQ(chown(theirs.path().c_str(), kOtherUser, kOtherUser), 0);
    const std::string inHome = user.home() + "/.ksmfp/";
    const std::vector<std::string> tried = {shared, theirs.path() + "ksmfp/", inHome};
    ASSERT_EQ(InChild([&] {
                  if (!runAs(kOtherUser)) return 1;
                  for (const std::string& f : tried)
                      if (mkdir(f.c_str(), 0777) == 0) chmod(f.c_str(), 0777);
                  return 0;
              }),
              0);
    // The two outside the user's home are theirs now; the home let nothing in.
    for (size_t i = 0; i < tried.size(); ++i) {
        struct stat st {};
        const bool theirsNow = lstat(tried[i].c_str(), &st) == 0 && st.st_uid == kOtherUser;
        EXPECT_EQ(theirsNow, i < 2) << tried[i];
    }

    for (const char* runtime : {static_cast<const char*>(nullptr), theirs.path().c_str()}) {
        SCOPED_TRACE(runtime != nullptr ? runtime : "no runtime folder");
        EXPECT_EQ(InChild([&] {
                      if (!user.become()) return 10;
                      if (runtime != nullptr)
                          setenv("XDG_RUNTIME_DIR", runtime, 1);
                      else
                          unsetenv("XDG_RUNTIME_DIR");
                      setenv("HOME", "/tmp", 1);  // not where the locks are looked for
                      std::string why;
                      if (kslock::PreparedUserLockFolder(&why) != inHome) return 11;  // the backend's question
                      Event held(kJobLockName, 1);
                      if (!held.isOpen() || held.path() != inHome + kJobLockName) return 12;
                      if (!held.SeizeControl()) return 13;
                      // Another process of the user waits for it.
                      if (InChild([] {
                              Event other(kJobLockName, 1);
                              return other.isOpen() && !other.SeizeControl() ? 0 : 1;
                          }) != 0)
                          return 14;
                      held.ReleaseControl();
                      return driverStarts() ? 0 : 15;
                  }),
                  0);
    }
    struct stat st {};
    ASSERT_EQ(lstat(inHome.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user.uid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::system(("rm -rf '" + shared + "'").c_str());
    sem_close(taken);
    sem_unlink(oldName.c_str());
}

// A home folder that someone else may write, or that is someone else's,
// is no place for the locks: another user could have made the folder
// there. With no private runtime folder either, the lock is off and the
// reason names the home folder.
TEST(JobLock, AHomeFolderNotTheUsersAloneIsRefused) {
    LocalUser user;
    if (!user.made()) SKIP_WITHOUT_SECOND_USER(user.why());
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
    };
    for (const Case& c : {Case{"writable by others", 0777, user.uid()}, Case{"writable by its group", 0770, user.uid()},
                          Case{"someone else's", 0755, kOtherUser}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chown(user.home().c_str(), c.owner, user.gid()), 0);
        ASSERT_EQ(chmod(user.home().c_str(), c.mode), 0);
        EXPECT_EQ(InChild([&] {
                      if (!user.become()) return 10;
                      unsetenv("XDG_RUNTIME_DIR");
                      std::string why;
                      if (!kslock::PreparedUserLockFolder(&why).empty()) return 11;
                      if (why.find(user.home()) == std::string::npos) return 12;
                      Event lock(kJobLockName, 1);
                      if (lock.isOpen()) return 13;
                      struct stat st {};
                      if (lstat((user.home() + "/.ksmfp").c_str(), &st) == 0) return 14;  // nothing made there
                      return driverStarts() ? 0 : 15;
                  }),
                  0);
    }
}
