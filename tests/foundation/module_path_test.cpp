// Finding the driver's folder in a memory map.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "log/driver_log.h"
#include "log/module_path.h"

namespace {

// A match needs execute permission and a file path. The fourth line has no name at all, and the
// fifth has a bracketed name that is not a path.
const char kMaps[] =
    "55d0a0000000-55d0a0001000 r--p 00000000 08:01 100 /usr/bin/frontend\n"
    "7f0000000000-7f0000100000 r-xp 00000000 08:01 200 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
    "7f1000000000-7f1000200000 r-xp 00001000 08:01 300 /opt/sane/lib/sane/kestova_ds/ZOD50_x64.so.1.0\n"
    "7f2000000000-7f2000001000 rw-p 00000000 00:00 0 \n"
    "7f3000000000-7f3000001000 r-xp 00000000 00:00 0 [vdso]\n";

// Each lookup opens the text as a new stream, so the search starts at the first line.
uint32_t Find(const char* maps, uintptr_t address, char* buffer, uint32_t size)
{
    FILE* f = fmemopen(const_cast<char*>(maps), std::strlen(maps), "r");
    const uint32_t result = KsFindModuleFolder(f, address, buffer, size);
    std::fclose(f);
    return result;
}

}  // namespace

TEST(ModuleFolder, TableOfAddresses)
{
    struct Case {
        uintptr_t address;
        const char* folder;  // null: not found
    };
    const Case cases[] = {
        {0x7f1000000000, "/opt/sane/lib/sane/kestova_ds/"},
        {0x7f10001fffff, "/opt/sane/lib/sane/kestova_ds/"},
        {0x7f1000200000, nullptr},  // the end is outside the range
        {0x7f0000000100, "/usr/lib/x86_64-linux-gnu/"},
        {0x55d0a0000100, nullptr},  // not executable
        {0x7f3000000010, nullptr},  // no path
    };
    for (const Case& c : cases) {
        char buffer[260];
        const uint32_t length = Find(kMaps, c.address, buffer, sizeof(buffer));
        if (c.folder == nullptr) {
            EXPECT_EQ(length, 0u) << std::hex << c.address;
        } else {
            EXPECT_EQ(std::string(buffer), c.folder);
            EXPECT_EQ(length, std::strlen(c.folder));
        }
    }
}

// The folder is 30 characters long and the buffer holds 16. The caller learns this from a result
// above the buffer size, and gets an empty string instead of a cut-off path. The Z fill proves
// that both zeros were written by the call.
TEST(ModuleFolder, AFolderThatDoesNotFitReportsTheNeededSize)
{
    char buffer[16];
    std::memset(buffer, 'Z', sizeof(buffer));
    const uint32_t length = Find(kMaps, 0x7f1000000000, buffer, sizeof(buffer));
    EXPECT_GT(length, sizeof(buffer));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[sizeof(buffer) - 1], '\0');
}

// The first line is over 3000 characters and ends in text that resembles an entry. A reader that
// takes lines in pieces must not treat that tail as a line of its own; the real entry after it
// still gives length 30.
TEST(ModuleFolder, OverlongLinesDoNotBreakTheSearch)
{
    std::string maps = "7f4000000000-7f4000001000 r-xp 00000000 08:01 1 /" + std::string(3000, 'p') +
                       " r-xp /fake/\n" + kMaps;
    char buffer[260];
    EXPECT_EQ(Find(maps.c_str(), 0x7f1000000000, buffer, sizeof(buffer)), 30u);
    EXPECT_STREQ(buffer, "/opt/sane/lib/sane/kestova_ds/");
}

TEST(ModuleFolder, ThisProcessFindsItsOwnFolder)
{
    char buffer[260];
    const DWORD length = GetLLDFilePathLinux(buffer, sizeof(buffer));
    // A result of at least the buffer size would mean that the folder did not fit.
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, sizeof(buffer));
    EXPECT_EQ(buffer[0], '/');
    EXPECT_EQ(buffer[length - 1], '/');
    EXPECT_EQ(std::strlen(buffer), length);
}
