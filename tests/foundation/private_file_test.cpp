// Files of the log in shared folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

#include "log/debug_config.h"
#include "log/private_file.h"

namespace {

// Tests file writing and configuration loading on real files in a fresh temporary directory.
// Writes must create files with mode 0600, append or replace as asked, and refuse symbolic links;
// a configuration counts only if it is no link and neither group nor others may write to it. The
// fixture makes the directory, builds paths in it and removes both files and directory afterwards.
class PrivateFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/ks_private_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so a test that uses a new file name must add it
        // here. unlink on a name that was not created just fails.
        for (const char* name : {"log", "link", "target", "conf", "conf.link"})
            unlink((m_dir + "/" + name).c_str());
        rmdir(m_dir.c_str());
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteText(const std::string& path, const std::string& text, mode_t mode)
    {
        // The temporary stream is destroyed at the end of the statement, which writes out and
        // closes the file before chmod.
        std::ofstream(path, std::ios::binary) << text;
        // Sets the exact mode; creation alone would pass through the umask, where 0666 under 022
        // becomes 0644.
        chmod(path.c_str(), mode);
    }
    std::string m_dir;
};

}  // namespace

TEST_F(PrivateFile, AppendAndReplaceCreateOwnerOnlyFiles)
{
    const std::string log = Path("log");
    umask(0);  // the mode must not depend on the caller's mask
    EXPECT_TRUE(KsWritePrivateFile(log.c_str(), "ab", 2, KsPrivateFileMode::Append));
    umask(022);
    EXPECT_TRUE(KsWritePrivateFile(log.c_str(), "cd", 2, KsPrivateFileMode::Append));
    EXPECT_EQ(Read(log), "abcd");
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(KsWritePrivateFile(log.c_str(), "x", 1, KsPrivateFileMode::Replace));
    EXPECT_EQ(Read(log), "x");
}

TEST_F(PrivateFile, LinksAreNeverFollowed)
{
    WriteText(Path("target"), "keep", 0600);
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
    for (auto mode : {KsPrivateFileMode::Append, KsPrivateFileMode::Replace})
        EXPECT_FALSE(KsWritePrivateFile(Path("link").c_str(), "evil", 4, mode));
    EXPECT_EQ(Read(Path("target")), "keep");
}

TEST_F(PrivateFile, ConfigurationTrustTable)
{
    struct Case {
        mode_t mode;
        bool link;
        bool trusted;
    };
    const Case cases[] = {
        {0644, false, true},
        {0600, false, true},
        {0664, false, false},  // a group member could have changed it
        {0666, false, false},  // anyone could have changed it
        {0646, false, false},
        {0644, true, false},   // a link planted in its place
    };
    for (const Case& c : cases) {
        // Each case starts without the previous files, since symlink fails if its name already
        // exists.
        unlink(Path("conf").c_str());
        unlink(Path("conf.link").c_str());
        WriteText(Path("conf"), "DebugLevel 2\n", c.mode);
        std::string path = Path("conf");
        if (c.link) {
            ASSERT_EQ(symlink(path.c_str(), Path("conf.link").c_str()), 0);
            path = Path("conf.link");
        }
        // A new object per case, so a level loaded earlier cannot show up in a refused one.
        KsDebugConfig config;
        EXPECT_EQ(KsLoadDebugConfig(path.c_str(), &config), c.trusted) << std::oct << c.mode;
        EXPECT_EQ(config.hasLevel, c.trusted);
    }
}

TEST_F(PrivateFile, ConfigurationWordsAndLongLines)
{
    const std::string longLine = "DebugLevel " + std::string(2000, '7') + "\n";
    WriteText(Path("conf"),
              "DebugLevel 3\n" + longLine + "SavePath   /var/log/x\nBufferedLog 0x10\nLLDScanRealRaw 1\n"
              "LLDScanRealRaw\nDebugLevel -1\n",
              0644);
    KsDebugConfig config;
    ASSERT_TRUE(KsLoadDebugConfig(Path("conf").c_str(), &config));
    EXPECT_EQ(config.level, 3u);  // neither the over-long nor the negative value counts
    EXPECT_EQ(config.savePath, "/var/log/x");
    // The text 0x10 must not count as a number, not even through its leading 0.
    EXPECT_FALSE(config.hasBuffered);
    std::string value;
    // The word stands in the file twice, first with 1 and later bare; the bare line must not
    // replace the value.
    EXPECT_TRUE(KsReadDebugConfigValue(Path("conf").c_str(), "LLDScanRealRaw", &value));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(KsReadDebugConfigValue(Path("conf").c_str(), "Missing", &value));
}
