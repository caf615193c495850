// File locks against a lock that another process holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

#include "os/ks_lockf.h"

namespace {

// A child process that locks the file, reports through a pipe and keeps the
// lock until it reads a byte or `holdMs` passes.
class LockHolder {
public:
    // The holder is another process because lockf locks belong to a process: a second request from
    // the test itself would not conflict. The constructor returns only when the child has reported
    // the lock or ended.
    LockHolder(const std::string& path, int holdMs)
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_release) != 0)
            std::abort();
        m_pid = fork();
        if (m_pid == 0) {
            const int fd = open(path.c_str(), O_RDWR);
            if (fd < 0 || lockf(fd, F_LOCK, 0) != 0)
                _exit(1);
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1)
                _exit(1);
            // Held until released or the hold time passes.
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_release[0], &set);
            timeval hold = {holdMs / 1000, (holdMs % 1000) * 1000};
            select(m_release[0] + 1, &set, nullptr, nullptr, &hold);
            // Ending the process closes the file and so frees the lock.
            _exit(0);
        }
        // With the parent's copy of the write end closed, a child that ends before locking gives
        // end of file below instead of an endless wait, and m_locked becomes false.
        close(ready[1]);
        char byte = 0;
        m_locked = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~LockHolder()
    {
        // Comes first, since waitpid would otherwise wait for the child's whole hold time.
        Release();
        int status = 0;
        waitpid(m_pid, &status, 0);
        close(m_release[0]);
    }
    void Release()
    {
        // The -1 makes a second call do nothing, as when the destructor follows an explicit
        // Release. The byte is needed because the child has its own copy of the write end, so
        // closing this one alone would not wake it.
        if (m_release[1] >= 0) {
            const char byte = 1;
            (void)!write(m_release[1], &byte, 1);
            close(m_release[1]);
            m_release[1] = -1;
        }
    }
    bool Locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
    bool m_locked = false;
};

class KsLockfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/ks_lockf_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_path = m_dir + "/lock";
        InitialInvalidKsLockf(&m_lock);
        // This creates the file, which LockHolder opens without O_CREAT.
        ASSERT_TRUE(CreateKsLockf(&m_lock, m_path.c_str()));
    }
    void TearDown() override
    {
        DestroyKsLockf(&m_lock);
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    std::string m_dir;
    std::string m_path;
    lockf_Info m_lock;
};

}  // namespace

TEST_F(KsLockfTest, CreatesTheFileAndKeepsThePath)
{
    struct stat st;
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_TRUE(IsValidKsLockf(&m_lock));
    EXPECT_EQ(m_lock.path, m_path);
    EXPECT_TRUE(LockKsLockf(&m_lock, 0, false));
    EXPECT_EQ(UnlockKsLockf(&m_lock), 0);
    // TearDown destroys the lock again, so a second destroy has to be tolerated.
    DestroyKsLockf(&m_lock);
    EXPECT_FALSE(IsValidKsLockf(&m_lock));
    EXPECT_EQ(m_lock.path[0], '\0');
}

TEST_F(KsLockfTest, PollingGivesUpWhileAnotherProcessHoldsTheLock)
{
    // The 60 s hold outlasts the polling, and the holder's destructor ends it early.
    LockHolder holder(m_path, 60000);
    ASSERT_TRUE(holder.Locked());
    EXPECT_FALSE(LockKsLockf(&m_lock, 1, false));
}

TEST_F(KsLockfTest, PollingTakesTheLockOnceItIsReleased)
{
    LockHolder holder(m_path, 300);  // lets go by itself well within the budget
    ASSERT_TRUE(holder.Locked());
    EXPECT_TRUE(LockKsLockf(&m_lock, 30, false));
    EXPECT_EQ(UnlockKsLockf(&m_lock), 0);
}

TEST_F(KsLockfTest, AlarmInterruptsABlockedRequest)
{
    LockHolder holder(m_path, 60000);
    ASSERT_TRUE(holder.Locked());
    // An alarm the process had already set survives the call.
    alarm(100);
    EXPECT_FALSE(LockKsLockf(&m_lock, 1, true));
    // alarm(0) cancels the alarm and returns the seconds left; the bound of 90 leaves room for the
    // time spent waiting.
    EXPECT_GT(alarm(0), 90u);
}

TEST_F(KsLockfTest, OutOfRangeTimesNeverReportALock)
{
    LockHolder holder(m_path, 60000);
    ASSERT_TRUE(holder.Locked());
    EXPECT_FALSE(LockKsLockf(&m_lock, -1, false));
    EXPECT_FALSE(LockKsLockf(&m_lock, -1, true));
}

TEST(KsLockf, PlantedLinkIsNotFollowed)
{
    char dir[] = "/tmp/ks_lockf_link_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string target = std::string(dir) + "/target";
    const std::string link = std::string(dir) + "/lock";
    // The target does not exist, so an open that followed the link would create it.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Not initialised first, so a failed create must itself leave the record invalid.
    lockf_Info l;
    EXPECT_FALSE(CreateKsLockf(&l, link.c_str()));
    EXPECT_FALSE(IsValidKsLockf(&l));
    struct stat st;
    EXPECT_NE(stat(target.c_str(), &st), 0);  // nothing was created through the link
    unlink(link.c_str());
    rmdir(dir);
}
