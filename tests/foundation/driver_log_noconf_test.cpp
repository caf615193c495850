// A process that starts its log without any configuration file writes
// nothing at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "drvlog_fixture.h"
#include "log/driver_log.h"

namespace {

constexpr const char* kDefaultLog = "/tmp/DrvLog/KSDrv.txt";

// Lines of the shared default log that this process wrote: those with its
// process prefix, and any that hold `marker`. Other processes append to the
// same file at any time, so the file as a whole says nothing; it is read a
// line at a time because it can be very large.
size_t OwnLineCount(const std::string& marker)
{
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "%x-", static_cast<unsigned>(getpid()));
    std::ifstream in(kDefaultLog, std::ios::binary);
    size_t count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0 || line.find(marker) != std::string::npos)
            ++count;
    return count;
}

}  // namespace

class DriverLogWithoutConfig : public DrvLogFixture {};

TEST_F(DriverLogWithoutConfig, DefaultsWriteNothing)
{
    RemoveConfig();
    InitializeDbg(nullptr);
    EXPECT_EQ(GetDebugLevel(), 0u);
    EXPECT_STREQ(GetDebugSavePath(), "/tmp/DrvLog/");
    const std::string marker =
        "noconf " + std::to_string(getpid()) + " " +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    const bool hadLog = Exists(kDefaultLog);
    const size_t before = OwnLineCount(marker);
    DbgPrintf(1, "=> KSInitializeDriver %s", marker.c_str());
    TerminateDbg();
    if (!hadLog && !Exists(kDefaultLog))
        return;
    // The file may have appeared meanwhile, written by another process.
    EXPECT_EQ(OwnLineCount(marker), before) << "this process wrote into " << kDefaultLog;
}
