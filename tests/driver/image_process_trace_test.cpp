// The line-image processor's hand-debugging trace: each message appended
// to its fixed file in the current folder, never through a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "image/chain/image_process.h"

namespace {

// Each test runs in a temporary folder of its own, because the trace file is created relative to
// the current folder.
class TraceFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        char tmpl[] = "/tmp/kstraceXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        // Goes back before the folder is removed, so that the process is not left in a deleted
        // one.
        EXPECT_EQ(chdir(before), 0);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    static std::string Read(const std::string& path)
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    char before[PATH_MAX] = {};
    std::string dir;
};

TEST_F(TraceFile, MessagesAreAppendedToTheFileInTheCurrentFolder)
{
    TRACE("stage %d: %s\n", 3, "scale");
    TRACE("done");
    // A backslash is an ordinary character in a POSIX file name, so all of this is one name inside
    // the folder.
    const std::string path = dir + "/C:\\CImageDebug.txt";
    // No line break is added between messages.
    EXPECT_EQ(Read(path), "stage 3: scale\ndone");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "private to the user";
}

TEST_F(TraceFile, ALinkUnderItsNameIsNotFollowed)
{
    const std::string target = dir + "/elsewhere";
    // The target does not exist, so opening the link for creation would make it, and the failing
    // stat below shows that this did not happen.
    ASSERT_EQ(symlink(target.c_str(), (dir + "/C:\\CImageDebug.txt").c_str()), 0);
    TRACE("secret");
    struct stat st;
    EXPECT_NE(stat(target.c_str(), &st), 0) << "nothing written through the link";
}

}  // namespace
