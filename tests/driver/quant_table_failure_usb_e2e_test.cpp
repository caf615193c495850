// A device JPEG job whose quantisation tables cannot be had fails its job
// start with -2005 before the window is set, and logs why. The test binary
// brings its own table function, which always refuses, in place of the JFIF
// writer's (the job start asks for nothing the real one would refuse).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logged_zod50_job.h"
#include "../job/watchdog.h"
#include "jfif_writer.h"

namespace {
int g_tableCalls = 0;
}  // namespace

extern "C" int KSJFIFGetQuantTb(int, int, int, int, int, BYTE*, BYTE*)
{
    ++g_tableCalls;
    return JTJMSG_WrongArg;
}

namespace {

constexpr uint32_t kWidth = 600, kLength = 900;  // 2 x 3 inches
constexpr uint8_t kWindow = 0xE4, kSend = 0xAA;

using QuantTableFailure = LoggedZod50Job;

TEST_F(QuantTableFailure, JobStartFailsWithParameterErrorBeforeTheWindow)
{
    Watchdog dog(120, "quantisation table failure");
    SCANPARAMETER_VER200 p = GreyJpegSheetRequest(kWidth, kLength, 100, 0x84);
    OpenWith(SheetOptions(1, kWidth, kLength), p);
    KsJobClient client(handle);
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    ClientPage page;
    EXPECT_FALSE(client.ScanPage(&page));
    EXPECT_EQ(page.startResult, -2005);
    EXPECT_EQ(g_tableCalls, 1);
    EXPECT_EQ(Count(kWindow), 0u) << "no window after the failed table step";
    EXPECT_EQ(Count(kSend), 0u);
    KSStopJob(KS_APPLICATION_ID, client.handle());
    const std::string text = log.Text();
    EXPECT_NE(text.find("KSJFIF Get Quantization Table return = -1"), std::string::npos);
    EXPECT_NE(text.find("Get error code=-2005"), std::string::npos);
    EXPECT_NE(text.find("<=StartJob() ret=0"), std::string::npos);
    // No thread of the failed job is left behind.
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
