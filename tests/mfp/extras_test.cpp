// The multifunction extras against a scripted device: the raw-data
// template, the flash write's reservation on failure, and a flash-area
// count the driver does not believe.
#include <gtest/gtest.h>

#include <cstring>

#include "device/ckg10.h"
#include "device_profile.h"
#include "fake_mfp_device.h"

using namespace ksmfp::test;

namespace {

// Runs the CKG10 driver against FakeMfpDevice, with no hardware behind it. A test builds a Rig,
// which fills the fake's start-up and NVRAM answers before the driver starts over its transport.
// It may then script a failure or an answer, makes the driver call, and checks the result,
// lastError() and the number of commands received per opcode. The device is declared before the
// driver, so it outlives the driver, whose transport callbacks point back to it.
struct Rig {
    FakeMfpDevice dev;
    std::unique_ptr<CKG10> driver;
    Rig() {
        dev.deviceInformation = deviceInformation();
        dev.nvram = nvramStream();
        driver = std::make_unique<CKG10>(dev.transport());
        EXPECT_TRUE(driver->InitializeDriver() && driver->InitializeScanner());
    }
    long lastError() {
        // Starts at -1 so that a call which writes nothing cannot pass for code 0.
        long e = -1;
        driver->GetScannerStatusEx(nullptr, nullptr, nullptr, &e);
        return e;
    }
};

}  // namespace

TEST(Extras, RawTemplateFromTheControlRecord) {
    Rig r;
    SetRawDataControl c;
    std::memset(&c, 0, sizeof c);
    c.resolution = 1200;
    c.rExposure = 3;
    c.gExposure = 1;
    c.bGain = 9;
    c.carriageSteps = 77;
    c.RawDataMode = 2;
    ASSERT_TRUE(r.driver->SendRawDataControl(&c));
    const KSMFP_RawParameter& t = r.driver->rawParameter();
    // The exposures come out as a hundred times the control value: 1 gives 100, and 3 gives 300,
    // of which a byte keeps 300 - 256 = 44. The unary plus makes the field a plain number for the
    // failure message.
    EXPECT_EQ(+t.RExposure, 44);  // 300 kept to eight bits
    EXPECT_EQ(+t.GExposure, 100);
    EXPECT_EQ(+t.TrueGrayExposure, 100);
    EXPECT_EQ(+t.BGain, 9);
    EXPECT_EQ(+t.Resolution, 1200);
    EXPECT_EQ(+t.LineNumber, 10);
    EXPECT_EQ(+t.ScanMode, 4);  // true grey offered by the profile
    EXPECT_EQ(+t.CarriageSteps, 77u);
    // The argument is not stored as it stands: 7 ends up as 2, while 3 stays 3.
    ASSERT_TRUE(r.driver->ShadingCalibration(7));
    EXPECT_EQ(+r.driver->rawParameter().Shading, 2);
    ASSERT_TRUE(r.driver->ShadingCalibration(3));
    EXPECT_EQ(+r.driver->rawParameter().Shading, 3);
}

// A read of no bytes still asks the device, once: each setting type, the
// backup data and the flash memory (after its address).
TEST(Extras, ReadOfNoBytesStillAsksTheDevice) {
    struct Case {
        const char* name;
        BOOL (*read)(CKG10&);
        std::uint16_t opcode;
    } cases[] = {
        {"setting type 0", [](CKG10& d) { return d.ReadMFPSetting(nullptr, 0, 0); }, 0x1045},
        {"setting type 1", [](CKG10& d) { return d.ReadMFPSetting(nullptr, 0, 1); }, 0x1045},
        {"setting type 2", [](CKG10& d) { return d.ReadMFPSetting(nullptr, 0, 2); }, 0x1045},
        {"backup data", [](CKG10& d) { return d.ReadBackupData(nullptr, 0); }, 0x1044},
        {"flash memory", [](CKG10& d) { return d.MFPReadFlashRAMData(0x2000, nullptr, 0); }, 0x1051},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps the counts apart; three cases share opcode 0x1045, so a
        // common device would have counted 3.
        Rig r;
        EXPECT_TRUE(c.read(*r.driver));
        EXPECT_EQ(r.dev.received[c.opcode], 1);
        EXPECT_EQ(r.lastError(), 0);
    }
    Rig r;
    ASSERT_TRUE(r.driver->MFPReadFlashRAMData(0x2000, nullptr, 0));
    EXPECT_EQ(r.dev.received[0x29], 1) << "the address goes first";
}

TEST(Extras, FailedFlashWriteStillReleasesTheDevice) {
    Rig r;
    r.dev.failOpcode[0x51] = 2008;
    std::uint8_t data[16] = {1, 2, 3};
    EXPECT_FALSE(r.driver->MFPWriteFlashRAMData(0x100, data, sizeof data));
    // The release that follows succeeds, yet the code of the failed write must survive it.
    EXPECT_EQ(r.lastError(), 2008);
    EXPECT_EQ(r.dev.received[0x30], 1);
    EXPECT_EQ(r.dev.received[0x31], 1);
}

TEST(Extras, FailedReservationSendsNoRelease) {
    Rig r;
    r.dev.failOpcode[0x30] = 2001;
    std::uint8_t data[4] = {0};
    EXPECT_FALSE(r.driver->MFPWriteFlashRAMData(0, data, sizeof data));
    // With 0x30 refused nothing is held, so neither the write nor the release 0x31 may go out.
    EXPECT_EQ(r.dev.received[0x51], 0);
    EXPECT_EQ(r.dev.received[0x31], 0);
}

TEST(Extras, ImplausibleFlashAreaCountIsRefused) {
    Rig r;
    // In little-endian order these bytes are 0x7FFFFFFF, or 2147483647 areas.
    r.dev.answers[0x1007] = {0xFF, 0xFF, 0xFF, 0x7F};
    KS_FlashRAMInformation e {};
    e.Type = 1;
    EXPECT_FALSE(r.driver->MFPReadFlashRAMInfo(&e));
    EXPECT_EQ(r.lastError(), 2023);
    EXPECT_EQ(r.dev.received[0x1007], 1);  // no table read of that size
}

TEST(Extras, RawDataWithoutAFormatReadsNothing) {
    Rig r;
    std::uint8_t buf[64];
    EXPECT_FALSE(r.driver->ReadFlashRAMData(buf, sizeof buf, 0));
    EXPECT_EQ(r.lastError(), 2005);
    // The refusal comes before any 0x1006 command, so the device is not asked at all.
    EXPECT_EQ(r.dev.received[0x1006], 0);
}
