// The read path against a scripted device that misbehaves: a device that
// grants no image data without ending the page must not be asked for ever.
#include <gtest/gtest.h>

#include <cstring>

#include "device/ckg10.h"
#include "started_device.h"

using namespace ksmfp::test;

TEST(ReadPath, DeviceThatSendsNothingEndsTheReadWithAnError) {
    FakeMfpDevice dev;
    dev.deviceInformation = deviceInformation();
    dev.nvram = nvramStream();
    dev.answers[0x1003] = {1};
    CKG10 driver(dev.transport());
    ASSERT_TRUE(driver.InitializeDriver() && driver.InitializeScanner());
    SCANPARAMETER p = greyRequest(40, 10);
    ASSERT_TRUE(driver.SetScanParameter(&p));
    ASSERT_TRUE(driver.StartScan());
    std::uint8_t buf[400];
    IO_STATUS io {};
    io.pBuffer = buf;
    io.dwRequestedBytes = sizeof buf;
    EXPECT_FALSE(driver.ReadScanEx(&io));
    long e = -1;
    driver.GetScannerStatusEx(nullptr, nullptr, nullptr, &e);
    EXPECT_EQ(e, 2023);
    EXPECT_EQ(dev.received[0x1000], 1);
    // The failure is the job's: stopping ends it and leaves PC mode.
    EXPECT_TRUE(driver.StopScan());
    EXPECT_FALSE(driver.jobStarted());
    EXPECT_EQ(dev.received[0x19], 1);
    EXPECT_TRUE(driver.EndScanJob());
    EXPECT_EQ(dev.received[0x19], 1);  // PC mode was already left
}
