// The library runtime: result mapping, allocators and accounting, channel
// order, the module folder, and the log's level filter and file safety.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ks_jpeg.h"
#include "runtime/channel_sequence.h"
#include "runtime/debug_log.h"
#include "runtime/jpg_result.h"
#include "runtime/memory.h"
#include "runtime/module_path.h"

namespace {

// Each row is a result code with the message and status expected for it. The -77 row expects the
// same pair as -8, so it covers the fallback for a code with no entry of its own; 0 and the
// positive codes give 0 and 0.
TEST(Results, MsgOutMapping) {
    struct {
        int out;
        long msg, status;
    } rows[] = {{1, 0, 0},          {-2, -4003, -1007}, {-3, -4004, -1015}, {-4, -4002, -1007},
                {-6, -4005, -1015}, {-9, -4001, -1012}, {-10, -4003, -1013}, {-301, 0, -1007},
                {-302, -4005, -1007}, {-8, -4000, -1007}, {-77, -4000, -1007}, {0, 0, 0}, {5, 0, 0}};
    for (const auto& r : rows) {
        // No row expects 123, so a status that is left unwritten fails the check.
        long st = 123;
        EXPECT_EQ(jpgGetPVMessage(r.out, &st), r.msg) << r.out;
        EXPECT_EQ(st, r.status) << r.out;
    }
    EXPECT_EQ(jpgGetPVMessage(-2, nullptr), -4003);
}

// Asking for 50 bytes of a 100-byte block must return the same pointer and zero just those 50:
// byte 60 still holds 0xAB. One byte above kMaxAllocation gives null.
TEST(Memory, ResizeKeepsLargeEnoughBlocksAndZeroFills) {
    void* b = AllocateMemoryInternal(nullptr, 100, 0);
    ASSERT_NE(b, nullptr);
    std::memset(b, 0xAB, 100);
    EXPECT_EQ(AllocateMemoryInternal(b, 50, jpg::kAllocZero), b);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(static_cast<uint8_t*>(b)[i], 0);
    EXPECT_EQ(static_cast<uint8_t*>(b)[60], 0xAB);
    FreeMemoryInternal(b);
    EXPECT_EQ(AllocateMemoryInternal(nullptr, jpg::kMaxAllocation + 1, 0), nullptr);
}

// A block counts 24 bytes more than was asked for: 100 gives 124. After the resize to 200 the
// count is 224, not 124 + 224 = 348, so the old block was taken off. The maximum stays 224 after
// the free, which shows that the two were not counted together even during the resize.
TEST(Memory, AccountingCountsEachBlockOnce) {
    jpg::setLogLevel(jpg::kLevelAccounting);
    MemoryUsage_Reset();
    void* b = AllocateMemoryInternal(nullptr, 100, 0);
    EXPECT_EQ(MemoryUsage_Current(), 124u);
    b = AllocateMemoryInternal(b, 200, 0);
    EXPECT_EQ(MemoryUsage_Current(), 224u);
    FreeMemoryInternal(b);
    EXPECT_EQ(MemoryUsage_Current(), 0u);
    EXPECT_EQ(MemoryUsage_Max(), 224u);
    MemoryUsage_Reset();
    EXPECT_EQ(MemoryUsage_Max(), 0u);
    // The level is shared by the process, so it is put back for the tests that follow.
    jpg::setLogLevel(0);
}

TEST(ChannelOrder, PlacesPerCode) {
    int32_t p[4];
    // Codes 0 and 1 expect the same places, 3 and 4 swap the first and third, and 5 moves the
    // first three up by one. The last entry is 3 for codes 2 and 4 and 0 for the others.
    const int32_t expect[6][4] = {{0, 1, 2, 0}, {0, 1, 2, 0}, {0, 1, 2, 3}, {2, 1, 0, 0}, {2, 1, 0, 3}, {1, 2, 3, 0}};
    for (uint32_t code = 0; code < 6; ++code) {
        ASSERT_EQ(jpgGetRGBChannelSequence(4, code, p), 1);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(p[k], expect[code][k]) << code;
    }
    // Code 6 is one past the table and two channels do not go with code 1, so both are refused. A
    // single channel gets place 0 even with code 5, which gives 1 for four channels.
    EXPECT_EQ(jpgGetRGBChannelSequence(3, 6, p), -2);
    EXPECT_EQ(jpgGetRGBChannelSequence(2, 1, p), -2);
    EXPECT_EQ(jpgGetRGBChannelSequence(1, 5, p), 1);
    EXPECT_EQ(p[0], 0);
}

TEST(ModulePath, FolderOfTheFileHoldingTheCode) {
    char exe[PATH_MAX] = {};
    // readlink writes no ending zero; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string dir(exe);
    // The slash is kept, as GetCurrentPath returns it too. The code under test must lie in the
    // same folder as the test program for the two to match.
    dir = dir.substr(0, dir.rfind('/') + 1);
    char buf[260];
    EXPECT_EQ(GetCurrentPath(sizeof buf, buf), dir.size());
    EXPECT_EQ(std::string(buf), dir);
    EXPECT_EQ(GetCurrentPath(4, buf), 0u);  // does not fit
    EXPECT_EQ(GetCurrentPath(0, buf), 0u);
}

// Gives each test a fresh folder of its own and removes it afterwards. `read` returns an empty
// string for a missing file as well as for an empty one.
class LogFolder : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/ksjpeglogXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Logging goes off first, so that nothing is written to a folder that is being deleted.
        jpg::setLogLevel(0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string read(const std::string& name) {
        std::ifstream f(dir + "/" + name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(LogFolder, LevelWordFiltersMessages) {
    struct {
        uint32_t word;
        bool one, three, stamped;
    } cases[] = {{1, true, false, true}, {3, true, true, true}, {0x80000000u, true, true, true},
                 {0x40000000u, false, false, false}, {0, false, false, false}};
    for (const auto& c : cases) {
        DebugVarInitilize(static_cast<int>(c.word), (dir + "/").c_str());
        // Without this, lines logged by the case before would still be found in this one.
        std::remove((dir + "/PVJPGDebugLog.Log").c_str());
        MDBG(JPG_LV(1), "", "", "first %d\n", 1);
        MDBG(JPG_LV(3), "", "", "third %d\n", 3);
        const std::string log = read("PVJPGDebugLog.Log");
        EXPECT_EQ(log.find("first 1") != std::string::npos, c.one) << std::hex << c.word;
        EXPECT_EQ(log.find("third 3") != std::string::npos, c.three) << std::hex << c.word;
        EXPECT_EQ(log.find(" => ") != std::string::npos, c.stamped) << std::hex << c.word;
    }
}

TEST_F(LogFolder, FilesArePrivateAndLinksAreNotFollowed) {
    SetDebugMode(1, const_cast<char*>(dir.c_str()));
    // A planted link under the log's name is not written through.
    const std::string target = dir + "/victim";
    { std::ofstream(target) << "keep"; }
    // symlink fails when the name exists, so a log already written has to go first.
    std::remove((dir + "/PVJPGDebugLog.Log").c_str());
    ASSERT_EQ(symlink(target.c_str(), (dir + "/PVJPGDebugLog.Log").c_str()), 0);
    MDBG(JPG_LV(1), "", "", "secret\n");
    EXPECT_EQ(read("victim"), "keep");
    // Removes the link itself, not its target, so the next message has to create a real file.
    std::remove((dir + "/PVJPGDebugLog.Log").c_str());
    MDBG(JPG_LV(1), "", "", "line\n");
    struct stat st;
    ASSERT_EQ(stat((dir + "/PVJPGDebugLog.Log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFolder, SetDebugModeCreatesAPrivateFolder) {
    const std::string sub = dir + "/x";
    SetDebugMode(1, const_cast<char*>(sub.c_str()));
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    char folder[256];
    jpg::logFolder(folder, sizeof folder);
    EXPECT_EQ(std::string(folder), sub + "/");
    const std::string none = dir + "/y";
    // Mode 0 must not create the folder, unlike mode 1 above.
    SetDebugMode(0, const_cast<char*>(none.c_str()));
    EXPECT_NE(stat(none.c_str(), &st), 0);
    SetDebugMode(1, const_cast<char*>(""));
    jpg::logFolder(folder, sizeof folder);
    EXPECT_STREQ(folder, "./");
}

TEST_F(LogFolder, DumpsOnlyWithTheDumpBit) {
    const uint8_t data[4] = {1, 2, 3, 4};
    DebugVarInitilize(1, (dir + "/").c_str());
    MDBG_RAWLv(JPG_LV(1), data, 4, "dump.bin");
    // Level 1 alone writes no dump; the same call succeeds below once the kLevelDumps bit is
    // added.
    EXPECT_EQ(read("dump.bin"), "");
    DebugVarInitilize(static_cast<int>(jpg::kLevelDumps | 1), (dir + "/").c_str());
    MDBG_RAWLv(JPG_LV(1), data, 4, "dump.bin");
    EXPECT_EQ(read("dump.bin").size(), 4u);
    struct stat st;
    ASSERT_EQ(stat((dir + "/dump.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFolder, LargeLogIsEmptiedOnFirstUseOnly) {
    // Only a name first used in this process is checked; a fresh name here.
    const std::string name = "Big.Log";
    {
        // The inner scope closes the stream, so the whole 16 MiB and one byte are in the file
        // before the logger looks at it.
        std::ofstream f(dir + "/" + name);
        f << std::string(0x1000001, 'z');
    }
    DebugVarInitilize(1, (dir + "/").c_str());
    MDBG(JPG_LV(1), name.c_str(), "", "after\n");
    const std::string log = read(name);
    // Position 0 means that the notice opens the file, and the size limit below shows that the old
    // content is gone.
    EXPECT_EQ(log.find("Delete the previous log data.\n"), 0u);
    EXPECT_NE(log.find("Start time:\t"), std::string::npos);
    EXPECT_LT(log.size(), 1000u);
}
}  // namespace
