// Calls for no bytes: the flat interface lets a caller pass no buffer with
// a size of 0, and such a call must neither touch the missing buffer nor
// fail.
#include <gtest/gtest.h>

#include <algorithm>

#include "started_device.h"

using namespace ksmfp::test;

TEST(NoByteCalls, ReadScanOfNothingAfterAShortPage) {
    StartedDevice r;
    // The page ends after 100 of its 400 bytes; asked again, the device
    // tells the end alone.
    auto startUp = r.dev.state().onCommand;
    bool ended = false;
    r.dev.state().onCommand = [&](const SeenCommand& c, ScriptState& s) {
        if (c.opcode != 0x1000) return startUp(c, s);
        if (ended) return s.queue(statusBlock(3, 0, c.checkCode));
        ended = true;
        s.queue(statusBlock(3, 100, c.checkCode));
        s.queue(std::vector<std::uint8_t>(100, 0x42));
        s.queue(statusBlock(3, 0, c.checkCode));
    };
    ASSERT_TRUE(r.start());
    SCANPARAMETER p = greyRequest(40, 10);
    ASSERT_TRUE(r.driver->SetScanParameter(&p));
    ASSERT_TRUE(r.driver->StartScan());
    std::uint8_t buf[400];
    ASSERT_TRUE(r.driver->ReadScan(nullptr, buf, sizeof buf));
    EXPECT_EQ(std::count(buf, buf + 100, 0x42), 100);
    // The rest of the page is padding from now on; nothing is padded here.
    EXPECT_TRUE(r.driver->ReadScan(nullptr, nullptr, 0));
    EXPECT_TRUE(r.driver->StopScan());
}

TEST(NoByteCalls, NonVolatileReadAndOverlayOfNothing) {
    StartedDevice r;
    ASSERT_TRUE(r.start());
    EXPECT_TRUE(r.driver->ReadNVRAM(nullptr, 0));
    const std::vector<std::uint8_t> before = r.dev.nvram;
    EXPECT_TRUE(r.driver->SetNVRAMValue(nullptr, 0, 18));
    EXPECT_EQ(r.dev.nvram, before);  // nothing overlaid, so nothing changed
}

TEST(NoByteCalls, RawReadOfNothingInColourPlanes) {
    StartedDevice r;
    // Raw format: 16 pixels a line, 4 lines, 24 bits, one plane a channel.
    std::vector<std::uint8_t> format(38, 0);
    format[0] = 16;
    format[2] = 4;
    format[4] = 24;
    format[12] = 1;
    r.dev.answers[0x1005] = format;
    ASSERT_TRUE(r.start());
    SetRawDataControl control {};
    control.resolution = 300;
    control.RawDataMode = 3;  // colour
    ASSERT_TRUE(r.driver->SendRawDataControl(&control));
    FLASHRAMINFO info;
    ASSERT_TRUE(r.driver->ReadFlashRAMInfo(&info));
    const DWORD size = info.FlashRamSize[2];  // a copy: the record is packed
    EXPECT_EQ(size, 16u * 4 * 3);
    EXPECT_TRUE(r.driver->ReadFlashRAMData(nullptr, 0, 0));
    EXPECT_EQ(r.dev.received[0x1006], 0);  // no raw data asked for
}
