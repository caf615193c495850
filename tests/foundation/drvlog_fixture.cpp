/*
 * Lets a test own the shared log configuration and puts it back afterwards. SetUp takes the
 * machine-wide lock before it looks at the folder or saves the old configuration, and TearDown
 * undoes this in reverse, giving up the lock last. In between, tests write configurations that
 * point the log at a private folder and read the result back as lines, sorted by the process that
 * wrote them.
 */
#include "drvlog_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "drvlog_lock.h"
#include "log/driver_log.h"

namespace {

// Removes one level only: unlink fails on a subfolder, and rmdir then leaves the folder standing.
void RemoveTree(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (d != nullptr) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                unlink((dir + "/" + name).c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

}  // namespace

void DrvLogFixture::SetUp()
{
    ASSERT_TRUE(drvlog_lock::Take()) << "no hold of " << drvlog_lock::kLockPath << " within "
                                     << drvlog_lock::kLockWaitMs / 1000 << " s";
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so this flag tells it whether
    // the configuration may be touched.
    m_locked = true;
    struct stat st;
    if (lstat("/tmp/DrvLog", &st) != 0) {
        ASSERT_EQ(mkdir("/tmp/DrvLog", 0755), 0);
        m_createdDir = true;
    }
    m_hadConfig = Exists(ConfigPath());
    if (m_hadConfig)
        m_savedConfig = ReadFile(ConfigPath());
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dir[] = "/tmp/ks_drvlog_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_saveDir = dir;
}

void DrvLogFixture::TearDown()
{
    TerminateDbg();
    if (!m_locked)
        return;  // the configuration is another test's
    // A later start without a configuration keeps the level: the process's
    // further tests would go on logging, and dumping pages, into the shared
    // default folder. A start at level 0 ends that.
    WriteConfig("DebugLevel 0\n");
    InitializeDbg(nullptr);
    TerminateDbg();
    unlink(ConfigPath());
    if (m_hadConfig) {
        std::ofstream out(ConfigPath(), std::ios::binary);
        out << m_savedConfig;
    }
    if (m_createdDir)
        rmdir("/tmp/DrvLog");
    RemoveTree(m_saveDir);
    drvlog_lock::Release();
    m_locked = false;
}

void DrvLogFixture::WriteConfig(const std::string& text)
{
    // Removing the name first keeps the write from going through a link that a test put there.
    unlink(ConfigPath());
    {
        std::ofstream out(ConfigPath(), std::ios::binary);
        out << text;
    }
    // Sets the exact mode whatever the umask is; the log ignores a configuration that others can
    // write.
    chmod(ConfigPath(), 0644);
}

void DrvLogFixture::Configure(int level, bool buffered)
{
    WriteConfig("DebugLevel " + std::to_string(level) + "\nSavePath " + m_saveDir + "\nBufferedLog " +
                (buffered ? "1" : "0") + "\n");
}

void DrvLogFixture::RemoveConfig()
{
    unlink(ConfigPath());
}

std::string DrvLogFixture::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool DrvLogFixture::Exists(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

// For "a\r\nb" this returns the line "a" and sets rest to "b".
std::vector<std::string> DrvLogFixture::Lines(const std::string& text, std::string* rest)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (rest != nullptr)
        *rest = text.substr(start);
    return lines;
}

bool DrvLogFixture::FromOtherProcess(const std::string& line)
{
    const size_t dash = line.find('-');
    const size_t colon = line.find(':');
    // Only hexadecimal digits may stand before the dash, and the dash must precede the colon.
    // Anything else counts as this process's line, so malformed output stays visible to the tests.
    if (dash == 0 || dash == std::string::npos || colon == std::string::npos || dash > colon ||
        line.find_first_not_of("0123456789abcdef") != dash)
        return false;
    return std::stoul(line.substr(0, dash), nullptr, 16) != static_cast<unsigned long>(getpid());
}

std::vector<std::string> DrvLogFixture::OwnLines(std::vector<std::string> lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(), FromOtherProcess), lines.end());
    return lines;
}
