// Who may steer the logs: the shared folder, its configuration file and the
// folder the file names, each owned and moded in every way that matters.
// Another user is played by chown when the test runs as root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <string>

#include "log_trust.h"

namespace {

// chown accepts a bare number, so no account with this id has to exist.
constexpr uid_t kOtherUser = 4242;

class LogTrust : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/ks_trust_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_root = dir;
        m_folder = m_root + "/DrvLog";
        m_conf = m_folder + "/Debug.conf";
    }
    // Removes everything a test might have made and ignores what is absent. Contents go before
    // folders because rmdir takes only empty ones, and m_folder gets both unlink and rmdir because
    // one test makes it a link.
    void TearDown() override
    {
        unlink(m_conf.c_str());
        unlink((m_root + "/real.conf").c_str());
        unlink((m_root + "/link").c_str());
        unlink(m_folder.c_str());
        rmdir(m_folder.c_str());
        rmdir((m_root + "/real").c_str());
        rmdir(m_root.c_str());
    }
    static bool CanPlayOtherUser() { return geteuid() == 0; }
    // The umask cuts mkdir's mode, so chmod sets the exact bits, such as the group-write bit of
    // 0775. The group id of -1 leaves the group unchanged.
    void MakeFolder(mode_t mode, uid_t owner)
    {
        ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(m_folder.c_str(), mode), 0);
        ASSERT_EQ(chown(m_folder.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    void MakeConf(const std::string& path, mode_t mode, uid_t owner)
    {
        // The temporary stream closes at the end of this statement, so the text is written before
        // mode and owner change.
        std::ofstream(path) << "DebugLevel 1\n";
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    std::string m_root, m_folder, m_conf;
};

// EXPECT_EQ compares these results as pointers. That works because equal answers come from the
// same literal in this function; a literal written in a test need not share its address.
const char* Name(kslog::Trust t)
{
    return t == kslog::Trust::Trusted ? "trusted" : t == kslog::Trust::Missing ? "missing" : "refused";
}

}  // namespace

TEST_F(LogTrust, SharedFolderTable)
{
    struct Case {
        mode_t mode;
        bool otherOwner;
        kslog::Trust expected;
    };
    const Case cases[] = {
        {0755, false, kslog::Trust::Trusted},
        {0700, false, kslog::Trust::Trusted},
        {0775, false, kslog::Trust::Refused},   // a group member could swap the file
        {0777, false, kslog::Trust::Refused},
        {01777, false, kslog::Trust::Refused},  // like /tmp itself
        {0755, true, kslog::Trust::Refused},    // another user's folder
    };
    for (const Case& c : cases) {
        if (c.otherOwner && !CanPlayOtherUser())
            continue;
        MakeFolder(c.mode, c.otherOwner ? kOtherUser : geteuid());
        EXPECT_EQ(Name(kslog::CheckLogFolder(m_folder.c_str())), Name(c.expected)) << std::oct << c.mode;
        EXPECT_EQ(Name(kslog::CheckLogFolder((m_folder + "/").c_str())), Name(c.expected)) << std::oct << c.mode;
        // MakeFolder needs the name free for the next row, and the check after the loop needs it
        // missing.
        rmdir(m_folder.c_str());
    }
    EXPECT_EQ(Name(kslog::CheckLogFolder(m_folder.c_str())), Name(kslog::Trust::Missing));
}

TEST_F(LogTrust, SharedFolderAsLinkIsRefused)
{
    ASSERT_EQ(mkdir((m_root + "/real").c_str(), 0755), 0);
    ASSERT_EQ(symlink((m_root + "/real").c_str(), m_folder.c_str()), 0);
    EXPECT_EQ(Name(kslog::CheckLogFolder(m_folder.c_str())), Name(kslog::Trust::Refused));
    // A trailing slash makes the system resolve the link, so a plain lstat of this spelling would
    // see the good folder behind it.
    EXPECT_EQ(Name(kslog::CheckLogFolder((m_folder + "/").c_str())), Name(kslog::Trust::Refused));
    // A good file behind the link is not read either.
    MakeConf(m_root + "/real/Debug.conf", 0644, geteuid());
    kslog::Trust trust;
    EXPECT_LT(kslog::OpenLogConfig(m_conf.c_str(), &trust), 0);
    EXPECT_EQ(Name(trust), Name(kslog::Trust::Refused));
    unlink((m_root + "/real/Debug.conf").c_str());
}

TEST_F(LogTrust, ConfigurationTable)
{
    struct Case {
        mode_t mode;
        bool otherOwner;
        bool link;
        kslog::Trust expected;
    };
    const Case cases[] = {
        {0644, false, false, kslog::Trust::Trusted},
        {0600, false, false, kslog::Trust::Trusted},
        {0664, false, false, kslog::Trust::Refused},  // group-writable
        {0646, false, false, kslog::Trust::Refused},
        {0644, true, false, kslog::Trust::Refused},   // another user's file
        {0644, false, true, kslog::Trust::Refused},   // a link in its place
    };
    // One good folder serves all rows, so each verdict comes from the file alone.
    MakeFolder(0755, geteuid());
    for (const Case& c : cases) {
        if (c.otherOwner && !CanPlayOtherUser())
            continue;
        unlink(m_conf.c_str());
        unlink((m_root + "/real.conf").c_str());
        if (c.link) {
            // The target belongs to the user and has an accepted mode, so the link itself is the
            // only reason to refuse.
            MakeConf(m_root + "/real.conf", c.mode, geteuid());
            ASSERT_EQ(symlink((m_root + "/real.conf").c_str(), m_conf.c_str()), 0);
        } else {
            MakeConf(m_conf, c.mode, c.otherOwner ? kOtherUser : geteuid());
        }
        // Starts uninitialised, so OpenLogConfig has to set it on failure as well as on success. A
        // descriptor is expected only with Trusted, and the caller closes it.
        kslog::Trust trust;
        const int fd = kslog::OpenLogConfig(m_conf.c_str(), &trust);
        EXPECT_EQ(Name(trust), Name(c.expected)) << std::oct << c.mode;
        EXPECT_EQ(fd >= 0, c.expected == kslog::Trust::Trusted);
        if (fd >= 0)
            close(fd);
    }
    unlink(m_conf.c_str());
    kslog::Trust trust;
    EXPECT_LT(kslog::OpenLogConfig(m_conf.c_str(), &trust), 0);
    EXPECT_EQ(Name(trust), Name(kslog::Trust::Missing));
}

// Opening a FIFO for reading normally waits for a writer, so a plain open would hang the test
// here. Owner and mode are acceptable; the file type alone causes the refusal.
TEST_F(LogTrust, FifoInPlaceOfTheConfigurationDoesNotBlock)
{
    MakeFolder(0755, geteuid());
    ASSERT_EQ(mkfifo(m_conf.c_str(), 0644), 0);
    kslog::Trust trust;
    EXPECT_LT(kslog::OpenLogConfig(m_conf.c_str(), &trust), 0);
    EXPECT_EQ(Name(trust), Name(kslog::Trust::Refused));
}

TEST_F(LogTrust, SaveFolderMustBeTheUsersOwn)
{
    MakeFolder(0755, geteuid());
    EXPECT_TRUE(kslog::IsOwnFolder(m_folder.c_str()));
    EXPECT_TRUE(kslog::IsOwnFolder((m_folder + "/").c_str()));
    chmod(m_folder.c_str(), 0775);
    EXPECT_FALSE(kslog::IsOwnFolder(m_folder.c_str()));
    // Back to an accepted mode, so that below only the owner can cause the refusal.
    chmod(m_folder.c_str(), 0755);
    if (CanPlayOtherUser()) {
        // Root's own logs never go into a folder another user chose.
        ASSERT_EQ(chown(m_folder.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
        EXPECT_FALSE(kslog::IsOwnFolder(m_folder.c_str()));
    }
    EXPECT_FALSE(kslog::IsOwnFolder((m_root + "/none").c_str()));
    EXPECT_FALSE(kslog::IsOwnFolder(""));
}

// The result keeps its final slash, so a file name can be appended directly. A bare name gives the
// current folder, and a file in the root gives the root.
TEST(LogTrustPaths, FolderOf)
{
    EXPECT_EQ(kslog::FolderOf("/tmp/DrvLog/Debug.conf"), "/tmp/DrvLog/");
    EXPECT_EQ(kslog::FolderOf("Debug.conf"), "./");
    EXPECT_EQ(kslog::FolderOf("/x"), "/");
}
