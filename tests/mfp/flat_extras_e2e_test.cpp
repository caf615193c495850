// The multifunction extras through the flat exports against the emulated
// device: copy settings, locks, backup, raw sensor lines, flash areas and
// memory, panel, application list and the fax board channel.
#include <algorithm>
#include <cstring>
#include <vector>

#include "flat_client.h"

using namespace ksmfp::test;

namespace {

// Calls the driver's extra functions by their exported names and checks what the caller gets back
// and, after selected calls, the last status. SetUp plugs in the default device and opens the
// driver, so a test body starts with an open connection and reaches an export through call, which
// pairs its name with its declared type. Many buffers and structures are filled with 0xEE first,
// so that a byte the driver leaves alone shows up as a wrong value.
class FlatExtras : public FlatClientTest {
protected:
    // The base SetUp runs first, and open is tried only once a device is plugged in. A fatal
    // failure here makes googletest skip the test body, so no test has to check for a closed
    // driver.
    void SetUp() override {
        FlatClientTest::SetUp();
        plug();
        ASSERT_TRUE(open());
    }
};

}  // namespace

TEST_F(FlatExtras, CopySettingsAreCutToTheCallersLength) {
    auto read = call<decltype(ReadMFPSetting)>("ReadMFPSetting");
    // part is four bytes longer than the 20 asked for, so a write past the count would change its
    // 0xEE tail.
    std::vector<std::uint8_t> full(128, 0xEE), part(24, 0xEE);
    ASSERT_TRUE(read(full.data(), 128, 0));
    ASSERT_TRUE(read(part.data(), 20, 0));
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 20, full.begin()));
    EXPECT_EQ(part[20], 0xEE);
    // The words are little-endian: 300 is 0x012C, so byte 2 holds 0x2C and byte 3 holds 0x01.
    EXPECT_EQ(full[2] | full[3] << 8, 300);  // xRes
    EXPECT_EQ(full[16] | full[17] << 8, 5);  // density
    EXPECT_TRUE(read(nullptr, 0, 1));
    EXPECT_TRUE(read(part.data(), 4, 9));  // another type sends nothing
    EXPECT_EQ(lastStatus(), 0);
}

// These exports hand back no data, so only their results and the status left after the last one
// are checked.
TEST_F(FlatExtras, OneByteControls) {
    EXPECT_TRUE(call<decltype(SendLockStatus)>("SendLockStatus")(1));
    EXPECT_TRUE(call<decltype(SendCopyControl)>("SendCopyControl")(2));
    EXPECT_TRUE(call<decltype(CopyModeChange)>("CopyModeChange")(1));
    EXPECT_TRUE(call<decltype(SendMFPBinding)>("SendMFPBinding")(1));
    EXPECT_TRUE(call<decltype(SendMFPPowerOFF)>("SendMFPPowerOFF")(0));
    EXPECT_EQ(lastStatus(), 0);
}

TEST_F(FlatExtras, BackupInformationAndData) {
    KSMFP_BackupInfo info;
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_TRUE(call<decltype(ReadBackupInfo)>("ReadBackupInfo")(&info));
    // The unary plus makes a temporary of the value; EXPECT_EQ takes its arguments by reference
    // and would otherwise bind to the field inside the structure.
    EXPECT_EQ(+info.BDfileSize, 4096u);
    EXPECT_EQ(+info.BDfileType, 0u);
    std::vector<std::uint8_t> data(4096);
    ASSERT_TRUE(call<decltype(ReadBackupData)>("ReadBackupData")(data.data(), 4096));
    // Offset 300 lies past the first 256 bytes, where the expected pattern has wrapped round to
    // 44.
    EXPECT_EQ(data[300], 300 % 256);
    EXPECT_TRUE(call<decltype(SendBackupDataFinishedEvent)>("SendBackupDataFinishedEvent")(1));
}

// Reads of no bytes are requests the device answers as any other (the
// device notes no violation when the test ends).
TEST_F(FlatExtras, ReadsOfNoBytesAreAnswered) {
    EXPECT_TRUE(call<decltype(ReadMFPSetting)>("ReadMFPSetting")(nullptr, 0, 2));
    EXPECT_TRUE(call<decltype(ReadBackupData)>("ReadBackupData")(nullptr, 0));
    EXPECT_TRUE(call<decltype(MFPReadFlashRAMData)>("MFPReadFlashRAMData")(0x2000, nullptr, 0));
    EXPECT_EQ(lastStatus(), 0);
}

// The control block goes out first, then the format is read, and only then the samples.
TEST_F(FlatExtras, RawColourLinesAfterTheirFormat) {
    SetRawDataControl c;
    std::memset(&c, 0, sizeof c);
    c.resolution = 600;
    c.rExposure = 3;
    c.RawDataMode = 3;
    ASSERT_TRUE(call<decltype(SendRawDataControl)>("SendRawDataControl")(&c));
    FLASHRAMINFO info;
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_TRUE(call<decltype(ReadFlashRAMInfo)>("ReadFlashRAMInfo")(&info));
    EXPECT_EQ(info.BytesPerUnit, 1);
    EXPECT_EQ(info.Ability1, 0x04);
    EXPECT_EQ(+info.FlashRamSize[2], 5100u * 10 * 3);
    EXPECT_EQ(+info.FlashRamSize[0], 0u);
    std::vector<std::uint8_t> line(5100 * 3, 0xEE);
    ASSERT_TRUE(call<decltype(ReadFlashRAMData)>("ReadFlashRAMData")(line.data(), 5100 * 3, 0));
    // Pixel 200 shows the wrap: channel 0 stays 200, channel 1 gives 285 - 256 = 29 and channel 2
    // gives 370 - 256 = 114. Pixel 5099 is the last of the line.
    for (std::size_t px : {0u, 1u, 200u, 5099u})
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(line[3 * px + ch], static_cast<std::uint8_t>(px + 85 * ch)) << px;
}

TEST_F(FlatExtras, RawLineStatistics) {
    RAWDATAINFO info;
    std::memset(&info, 0, sizeof info);
    info.RawDataType = 1;
    ASSERT_TRUE(call<decltype(GetRawDataInfo)>("GetRawDataInfo")(&info));
    EXPECT_EQ(+info.Ability1, 3u);
    // Sample of pixel i, channel c: (i + 85 c) mod 256.
    const WORD maxIndex[3] = {255, 170, 85}, minIndex[3] = {0, 171, 86};
    // Values recur every 256 pixels and the first hit counts: channel 1 reaches 255 at pixel 170
    // and drops to 0 at 171, channel 2 does so at 85 and 86.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(info.max[c], 255) << c;
        EXPECT_EQ(info.min[c], 0) << c;
        EXPECT_EQ(info.maxIndex[c], maxIndex[c]) << c;
        EXPECT_EQ(info.minIndex[c], minIndex[c]) << c;
        EXPECT_EQ(info.ave[c], 0) << c;
    }
}

TEST_F(FlatExtras, FlashAreasByType) {
    auto info = call<decltype(MFPReadFlashRAMInfo)>("MFPReadFlashRAMInfo");
    KS_FlashRAMInformation e;
    std::memset(&e, 0xEE, sizeof e);
    // Type is an input in the same structure that takes the reply, so it must be set after the
    // memset.
    e.Type = 2;
    ASSERT_TRUE(info(&e));
    EXPECT_EQ(+e.Address, 0x100000u);
    EXPECT_EQ(+e.TotalSize, 0x40000u);
    EXPECT_EQ(e.Flag, 1);
    EXPECT_EQ(std::memcmp(e.Version, "V1.00", 5), 0);
    e.Type = 9;
    EXPECT_FALSE(info(&e));
    EXPECT_EQ(lastStatus(), 0);
    // The type 2 reply left 0x40000 here, so zero shows that the refused call cleared the size.
    EXPECT_EQ(+e.TotalSize, 0u);
}

TEST_F(FlatExtras, FlashWriteThenRead) {
    std::vector<std::uint8_t> data(300);
    // Steps of 7 pass through all 256 byte values before repeating, so data read back a few bytes
    // off would not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(call<decltype(MFPWriteFlashRAMData)>("MFPWriteFlashRAMData")(0x2000, data.data(), 300));
    std::vector<std::uint8_t> back(300, 0);
    ASSERT_TRUE(call<decltype(MFPReadFlashRAMData)>("MFPReadFlashRAMData")(0x2000, back.data(), 300));
    EXPECT_EQ(back, data);
    // A write the device refuses still gives the reservation back: the next write works.
    EXPECT_FALSE(call<decltype(MFPWriteFlashRAMData)>("MFPWriteFlashRAMData")(0x13FFF0, data.data(), 300));
    // The area reported for type 2 ends at 0x100000 + 0x40000 = 0x140000; 300 bytes from 0x13FFF0
    // would run 284 bytes beyond it.
    EXPECT_NE(lastStatus(), 0);
    ASSERT_TRUE(call<decltype(MFPWriteFlashRAMData)>("MFPWriteFlashRAMData")(0x10, data.data(), 8));
    if (model_) {
        // The refused write is the one violation the device noted.
        std::vector<std::string> v = model_->violations();
        EXPECT_EQ(v.size(), 1u);
        // The expected violation has been counted, so the pointer is dropped and no later check
        // through model_ meets it again.
        model_ = nullptr;
    }
}

TEST_F(FlatExtras, PanelApplicationListAndFaxBoard) {
    pannel_info p;
    std::memset(&p, 0xEE, sizeof p);
    ASSERT_TRUE(call<decltype(ReadLcdInformation)>("ReadLcdInformation")(&p));
    // The six expected values all differ, so two exchanged fields would fail.
    EXPECT_EQ(p.Value0, 1);
    EXPECT_EQ(p.Value1, 2);
    EXPECT_EQ(+p.Value2, 3);
    EXPECT_EQ(+p.Value3, 4);
    EXPECT_EQ(p.Value4, 5);
    EXPECT_EQ(p.Value5, 6);
    EXPECT_TRUE(call<decltype(SendApplistKey)>("SendApplistKey")());
    std::uint8_t list[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_TRUE(call<decltype(SendApplistAndCheckSum)>("SendApplistAndCheckSum")(6, list));
    // The device has no fax board: refused without an error code.
    EXPECT_FALSE(call<decltype(SendFaxBoardData)>("SendFaxBoardData")(1, 6, list));
    EXPECT_EQ(lastStatus(), 0);
}

TEST_F(FlatExtras, LampSwitching) {
    EXPECT_TRUE(call<decltype(LampOff)>("LampOff")());
    // 0xEE is neither state of the lamp, so the 0 expected below must have been written by the
    // call.
    BYTE light = 0xEE;
    ASSERT_TRUE(call<decltype(GetLightStatus)>("GetLightStatus")(&light));
    EXPECT_EQ(light, 0);
    EXPECT_TRUE(call<decltype(LampOn)>("LampOn")());
    EXPECT_TRUE(call<decltype(SendFinishCmd)>("SendFinishCmd")());
}
