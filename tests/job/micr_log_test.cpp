// The log lines of an accepted MICR record: its number, font type and, when
// logging is on, the 80 data bytes in rows of 16 with their letters and digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../foundation/drvlog_fixture.h"
#include "log/driver_log.h"
#include "reader/micr_log.h"

namespace {

class MicrLog : public DrvLogFixture {
protected:
    // The texts of this process's lines after their "pid-tid:time : " prefix.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (const std::string& line : OwnLines(Lines(ReadFile(LogPath())))) {
            const size_t at = line.find(" : ");
            out.push_back(at == std::string::npos ? line : line.substr(at + 3));
        }
        return out;
    }
    static std::vector<unsigned char> Payload()
    {
        std::vector<unsigned char> p(104, 0);
        const int64_t record = 4711;
        const uint32_t font = 2;
        std::memcpy(p.data(), &record, 8);
        std::memcpy(p.data() + 8, &font, 4);
        const char text[] = "A1-B2 c3";
        std::memcpy(p.data() + 24, text, 8);
        return p;
    }
};

TEST_F(MicrLog, RecordNumberFontTypeAndDumpRows)
{
    Configure(1, false);
    InitializeDbg(nullptr);
    const std::vector<unsigned char> p = Payload();
    LogMicrRecord(p.data());
    DumpMicrData(p.data() + 24);
    TerminateDbg();
    const std::vector<std::string> t = Texts();
    auto at = std::find(t.begin(), t.end(), "AP get micr data ");
    ASSERT_NE(at, t.end());
    ASSERT_GE(t.end() - at, 9);
    EXPECT_EQ(at[1], "RecordNo=4711");
    EXPECT_EQ(at[2], "FontType=2");
    EXPECT_EQ(at[3], "Dump micr data");
    EXPECT_EQ(at[4], "41 31 2D 42 32 20 63 33 00 00 00 00 00 00 00 00 A1.B2.c3........");
    const std::string zeros = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................";
    EXPECT_EQ(at[8], zeros);
    EXPECT_EQ(std::count(at + 5, at + 9, zeros), 4) << "80 bytes are five rows";
}

}  // namespace
