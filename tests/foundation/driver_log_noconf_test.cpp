// A process that starts its log without any configuration file writes
// nothing at all.
#include <gtest/gtest.h>

#include "drvlog_fixture.h"
#include "log/driver_log.h"

class DriverLogWithoutConfig : public DrvLogFixture {};

TEST_F(DriverLogWithoutConfig, DefaultsWriteNothing)
{
    RemoveConfig();
    InitializeDbg(nullptr);
    EXPECT_EQ(GetDebugLevel(), 0u);
    EXPECT_STREQ(GetDebugSavePath(), "/tmp/DrvLog/");
    const bool hadLog = Exists("/tmp/DrvLog/KSDrv.txt");
    const std::string before = hadLog ? ReadFile("/tmp/DrvLog/KSDrv.txt") : "";
    DbgPrintf(1, "=> KSInitializeDriver");
    TerminateDbg();
    EXPECT_EQ(Exists("/tmp/DrvLog/KSDrv.txt"), hadLog);
    if (hadLog) {
        EXPECT_EQ(ReadFile("/tmp/DrvLog/KSDrv.txt"), before);
    }
}
