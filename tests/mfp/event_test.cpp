// The named semaphore behind the job lock: one holder at a time across
// processes, private to the user, waits that end, and a name that outlives
// its users.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "device/ckg10.h"
#include "fake_mfp_device.h"
#include "os/event.h"

using ksmfp::Event;

namespace {

std::string uniqueName() { return "ksmfpTestEvent" + std::to_string(getpid()); }

std::string shmPath(const std::string& name) { return "/dev/shm/sem." + Event::userScopedName(name.c_str()).substr(1); }

}  // namespace

TEST(Event, OneHolderAtATimeAndWaitsEnd) {
    std::string name = uniqueName();
    Event a(name.c_str(), 1), b(name.c_str(), 1);
    ASSERT_TRUE(a.isOpen());
    ASSERT_TRUE(a.SeizeControl());
    EXPECT_FALSE(b.SeizeControl());  // held: the wait ends without it
    a.ReleaseControl();
    EXPECT_TRUE(b.SeizeControl());
    b.ReleaseControl();
    sem_unlink(Event::userScopedName(name.c_str()).c_str());
}

TEST(Event, PrivateToTheUserAndNotRemovedOnClose) {
    std::string name = uniqueName() + "p";
    EXPECT_NE(Event::userScopedName(name.c_str()).find("." + std::to_string(geteuid())), std::string::npos);
    {
        Event a(name.c_str(), 1);
        ASSERT_TRUE(a.isOpen());
        struct stat st {};
        ASSERT_EQ(stat(shmPath(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(st.st_uid, geteuid());
    }
    struct stat st {};
    EXPECT_EQ(stat(shmPath(name).c_str(), &st), 0);
    Event again(name.c_str(), 1);
    EXPECT_TRUE(again.SeizeControl());  // the count survived: still one holder
    again.ReleaseControl();
    sem_unlink(Event::userScopedName(name.c_str()).c_str());
}

TEST(Event, SomeoneElsesSemaphoreIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
    std::string name = uniqueName() + "f";
    std::string scoped = Event::userScopedName(name.c_str());
    sem_t* other = sem_open(scoped.c_str(), O_CREAT | O_RDWR, 0666, 0);  // count 0: held for ever
    ASSERT_NE(other, SEM_FAILED);
    ASSERT_EQ(chown(shmPath(name).c_str(), 65534, 65534), 0);
    Event e(name.c_str(), 1);
    EXPECT_FALSE(e.isOpen());
    EXPECT_FALSE(e.SeizeControl());
    sem_close(other);
    sem_unlink(scoped.c_str());
}

TEST(JobLock, SecondProcessWaitsForTheHolder) {
    // The driver's own lock, taken here as another process would hold it.
    Event held("Global\\CKG10Event", 5);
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
