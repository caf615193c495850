// The driver log: configuration parsing and trust, the line format, the
// private file it writes, and links that must not be followed.
#include <glob.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ksmfp_error.h"
#include "interface/exported_data.h"
#include "protocol/ksmfp_driver.h"
#include "scripted_link.h"
#include "usb/usb_io_file.h"
#include "os/debug.h"
#include "os/debug_config.h"
#include "os/private_file.h"

using ksmfp::Debug;
using ksmfp::DebugSettings;

namespace {

// The text is read in place through a stream opened for reading, so the const_cast leads to no
// write. DebugSettings starts with its defaults, and a key missing from the text leaves them as
// they are.
DebugSettings parse(const std::string& text) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    DebugSettings s;
    ksmfp::parseDebugConfig(f, s);
    std::fclose(f);
    return s;
}

// A file that cannot be opened reads as an empty string, so a caller sees no difference between a
// missing file and an empty one.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(DebugConfig, KeysAndDefaults) {
    EXPECT_EQ(parse("").level, 0u);
    EXPECT_EQ(parse("").folder, "/tmp/DrvLog/");
    // An unknown key is passed over without harm to the others, and a folder given without a
    // closing slash gets one, because the log's file name is joined straight onto it.
    DebugSettings s = parse("DebugLevel 3\nSavePath /var/log/drv\nOther x\n");
    EXPECT_EQ(s.level, 3u);
    EXPECT_EQ(s.folder, "/var/log/drv/");
    EXPECT_EQ(parse("SavePath /a/b/\n").folder, "/a/b/");
    // This path has 1501 characters. A folder too long to leave room for the file name is dropped
    // as a whole and the default stands; it is not cut to fit.
    EXPECT_EQ(parse("SavePath /" + std::string(1500, 'x') + "\n").folder, "/tmp/DrvLog/");
    // A key with no value after it leaves the level at 0.
    EXPECT_EQ(parse("DebugLevel\n").level, 0u);
}

TEST(DebugConfig, MissingOrLinkedFileKeepsDefaults) {
    EXPECT_EQ(ksmfp::readDebugConfig("/nonexistent/Debug.conf").level, 0u);
    std::string dir = testing::TempDir() + "/ksmfp_conf_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::string real = dir + "/real.conf", link = dir + "/link.conf";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read below.
    std::ofstream(real) << "DebugLevel 2\n";
    symlink(real.c_str(), link.c_str());
    // The real file must give level 2 first: the link leads to this same file, so a level of 0
    // through the link can come from nothing but the refusal to follow it.
    EXPECT_EQ(ksmfp::readDebugConfig(real.c_str()).level, 2u);
    EXPECT_EQ(ksmfp::readDebugConfig(link.c_str()).level, 0u);
    unlink(link.c_str());
    unlink(real.c_str());
    rmdir(dir.c_str());
}

TEST(PrivateFile, CreatedPrivateAndLinksRefused) {
    std::string dir = testing::TempDir() + "/ksmfp_priv_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::string file = dir + "/log.txt", target = dir + "/victim", link = dir + "/link.txt";
    // The file does not exist yet, so this call creates it, and the mode checked below is the one
    // openPrivateAppend gave it.
    int fd = ksmfp::openPrivateAppend(file.c_str());
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ofstream(target) << "keep";
    symlink(target.c_str(), link.c_str());
    // A negative descriptor means that nothing was opened, and the target must still hold its old
    // text afterwards.
    EXPECT_LT(ksmfp::openPrivateAppend(link.c_str()), 0);
    EXPECT_EQ(slurp(target), "keep");
    for (const std::string& p : {file, target, link}) unlink(p.c_str());
    rmdir(dir.c_str());
}

TEST(DebugLog, LinesGoToTheConfiguredFolder) {
    // The result is ignored because the folder may be left from an earlier test or run.
    mkdir("/tmp/DrvLog", 0700);
    std::string folder = "/tmp/DrvLog/ksmfp_test_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    {
        // The block closes the stream, so the configuration is on disk before InitializeDbg reads
        // it.
        std::ofstream conf("/tmp/DrvLog/Debug.conf");
        conf << "DebugLevel 1\nSavePath " << folder << "\n";
    }
    // InitializeDbg reads the configuration anew and builds szSavePath from the folder, the given
    // name and ".txt".
    Debug::InitializeDbg("KG20Log");
    std::string path = folder + "/KG20Log.txt";
    EXPECT_EQ(std::string(szSavePath), path);
    // The arguments are formatted as printf does; the line in the file then starts with a tab and
    // ends with CR LF, as the search below expects.
    Debug::LogToFile("=> BOOL WINAPI %s( void )", "InitializeScanner");
    std::string text = slurp(path);
    EXPECT_NE(text.find("************  Start debug  **************\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t=> BOOL WINAPI InitializeScanner( void )\r\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Level 1 writes no raw dumps.
    std::uint8_t data[4] = {1, 2, 3, 4};
    Debug::SaveRawDataFile(data, 4, "ksmfpTestDump", 0);
    glob_t none{};
    // glob returns nonzero when no path matches, which here means that no dump was written.
    EXPECT_NE(glob("/tmp/DrvLog/ksmfpTestDump_*_00.raw", 0, nullptr, &none), 0);
    globfree(&none);

    {
        std::ofstream conf("/tmp/DrvLog/Debug.conf");
        conf << "DebugLevel 0\n";
    }
    // The log's state outlives the test, so it is set up again from a level 0 configuration to
    // leave the log off for the tests that follow.
    Debug::InitializeDbg("KG20Log");
    EXPECT_FALSE(Debug::on());
    unlink("/tmp/DrvLog/Debug.conf");
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// Raw page dumps at level 2: one file per job and page, appended within the
// job only, private to the user.
TEST(DebugLog, RawDumpsOfEachJobGoToFilesOfTheirOwn) {
    mkdir("/tmp/DrvLog", 0700);
    {
        std::ofstream conf("/tmp/DrvLog/Debug.conf");
        conf << "DebugLevel 2\nSavePath /tmp/DrvLog/\n";
    }
    Debug::InitializeDbg("KG20Log");
    const std::string name = "ksmfpJobDump" + std::to_string(getpid());
    std::uint8_t page[6] = {1, 2, 3, 4, 5, 6};
    // A new dump job makes the next dump start a fresh file, even for the same name and page
    // number. The first job writes 6 + 4 = 10 bytes to its file and the second writes 6 to
    // another.
    Debug::StartDumpJob();
    Debug::SaveRawDataFile(page, 6, name.c_str(), 1);
    Debug::SaveRawDataFile(page, 4, name.c_str(), 1);  // the same page's next piece
    Debug::StartDumpJob();
    Debug::SaveRawDataFile(page, 6, name.c_str(), 1);
    glob_t found{};
    ASSERT_EQ(glob(("/tmp/DrvLog/" + name + "_*_01.raw").c_str(), 0, nullptr, &found), 0);
    std::vector<long> sizes;
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        struct stat st {};
        // lstat does not follow links, so a link standing in for a dump file would fail the check
        // for a regular file.
        ASSERT_EQ(lstat(found.gl_pathv[i], &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u) << found.gl_pathv[i];
        sizes.push_back(static_cast<long>(st.st_size));
        unlink(found.gl_pathv[i]);
    }
    globfree(&found);
    // The part of the file name between the name and the page is not known here, so glob's order
    // need not be the order of the jobs. Sorting the sizes makes the comparison independent of it.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<long>{6, 10}));
    unlink("/tmp/DrvLog/Debug.conf");
    // The log is removed while szSavePath still names this test's file, before InitializeDbg runs
    // again.
    unlink(szSavePath);
    Debug::InitializeDbg("KG20Log");
}

// A group-writable configuration or a save folder of another user steers
// nothing: the log stays off.
TEST(DebugLog, OnlyTheUserOrRootSteersTheLog) {
    mkdir("/tmp/DrvLog", 0700);
    std::string folder = "/tmp/DrvLog/ksmfp_trust_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    {
        std::ofstream conf("/tmp/DrvLog/Debug.conf");
        conf << "DebugLevel 2\nSavePath " << folder << "\n";
    }
    // The mode is set with chmod because the umask usually strips the group's write bit when a
    // file is created.
    chmod("/tmp/DrvLog/Debug.conf", 0664);
    Debug::InitializeDbg("KG20Log");
    EXPECT_FALSE(Debug::on());
    Debug::LogToFile("must not be written");
    EXPECT_NE(access((folder + "/KG20Log.txt").c_str(), F_OK), 0);

    // With 0644 the configuration itself is accepted again, so what turns the log off below is the
    // owner of the save folder.
    chmod("/tmp/DrvLog/Debug.conf", 0644);
    // Giving a folder to another user takes root's rights, so other users skip this half. A group
    // of -1 leaves the group unchanged.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 4242, static_cast<gid_t>(-1)), 0);
        Debug::InitializeDbg("KG20Log");
        EXPECT_FALSE(Debug::on());
        Debug::LogToFile("must not reach another user's folder");
        EXPECT_NE(access((folder + "/KG20Log.txt").c_str(), F_OK), 0);
    }
    unlink("/tmp/DrvLog/Debug.conf");
    Debug::InitializeDbg("KG20Log");
    unlink((folder + "/KG20Log.txt").c_str());
    rmdir(folder.c_str());
}

TEST(DebugLog, BinaryStrings) {
    EXPECT_STREQ(Debug::ToBinaryString(5, 8), "00000101");
    // The width is limited to the 32 bits of the value: asking for 40 gives 32 digits, not eight
    // more leading zeros.
    EXPECT_STREQ(Debug::ToBinaryString(0x80000001u, 40), "10000000000000000000000000000001");
    EXPECT_STREQ(Debug::ToBinaryString(3, 0), "");
}

TEST(DebugLog, PacketFieldsAtLevelThreeWithTheirWidths) {
    mkdir("/tmp/DrvLog", 0700);
    std::string folder = "/tmp/DrvLog/ksmfp_pkt_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    {
        std::ofstream conf("/tmp/DrvLog/Debug.conf");
        conf << "DebugLevel 3\nSavePath " << folder << "/\n";
    }
    Debug::InitializeDbg("KG20Log");
    // The test and the scripted link share this state, so the answers can be set here after the
    // link has gone to USBIOFile.
    auto state = std::make_shared<ksmfp::test::ScriptState>();
    state->onCommand = [](const ksmfp::test::SeenCommand& c, ksmfp::test::ScriptState& st) {
        // Every byte after the identifier is nonzero: nothing terminates it.
        std::vector<std::uint8_t> s = ksmfp::test::statusBlock(5, 0, c.checkCode);
        for (std::size_t i = 8; i < 16; ++i) s[i] = 0;
        for (std::size_t i = 20; i < 32; ++i) s[i] = 'Q';
        st.queue(s);
    };
    USBIOFile io(0x3F10, 0x0210, std::make_unique<ksmfp::test::ScriptedLink>(state));
    io.setReadPauseMs(0);
    KSMFP_Driver driver(&io);
    driver.TestUint();
    std::string text = slurp(folder + "/KG20Log.txt");
    EXPECT_NE(text.find("      pCmd->IDCode=#VAZU123\r\n"), std::string::npos);
    EXPECT_NE(text.find("      CommandStatus.ID=VAZU\r\n"), std::string::npos);
    EXPECT_NE(text.find("      pCmd->OPCode=0x0\r\n"), std::string::npos);
    EXPECT_EQ(driver.lastWarningStatusCode(), 5u);  // a type-A warning is kept

    {
        std::ofstream conf("/tmp/DrvLog/Debug.conf");
        conf << "DebugLevel 2\nSavePath " << folder << "/\n";
    }
    Debug::InitializeDbg("KG20Log");
    // The log is removed after the set-up at level 2, so the text read below can hold nothing from
    // the level 3 run.
    unlink((folder + "/KG20Log.txt").c_str());
    driver.TestUint();
    EXPECT_EQ(slurp(folder + "/KG20Log.txt").find("pCmd->IDCode"), std::string::npos);

    unlink("/tmp/DrvLog/Debug.conf");
    Debug::InitializeDbg("KG20Log");
    unlink((folder + "/KG20Log.txt").c_str());
    rmdir(folder.c_str());
}
