// The device class against a scripted device: start-up, both ability
// records, NVRAM mapping and writes, tag queries, and the failure paths.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "device/ckg10.h"
#include "interface/exported_data.h"
#include "log_capture.h"
#include "os/event.h"
#include "device_profile.h"
#include "fake_mfp_device.h"
#include "streams/ksmfp_tag_stream.h"

using namespace ksmfp::test;

namespace {

// A driver on a fake device whose answers a test may change before start(). Members are destroyed
// in reverse order, so the driver goes before the device its transport came from.
struct Rig {
    FakeMfpDevice dev;
    std::unique_ptr<CKG10> driver;

    explicit Rig(const InfoOptions& info = {}, std::uint64_t powerSaving = 900) {
        dev.deviceInformation = deviceInformation(info);
        dev.capability = {0xA2, 0x01};  // bits 1, 5, 7 and 8
        dev.nvram = nvramStream(powerSaving);
    }
    // Builds a new driver each time, so it must come before any use of `driver`. InitializeScanner
    // runs only when InitializeDriver succeeded; after a failure the driver is still there to be
    // asked for its error.
    bool start() {
        driver = std::make_unique<CKG10>(dev.transport());
        return driver->InitializeDriver() && driver->InitializeScanner();
    }
    // Reading the code also clears it, so a second call gives 0. The start value of -1 keeps a
    // call that writes nothing from looking like success.
    long lastError() {
        long e = -1;
        driver->GetScannerStatusEx(nullptr, nullptr, nullptr, &e);
        return e;
    }
    // Looks the tag up in the fake device's own bytes, not in the driver's copy, so it shows what
    // really arrived there. A missing tag fails the test but does not stop it.
    std::uint64_t nvramValue(std::uint32_t tag) {
        KSMFP_TagStream s(dev.nvram.data(), dev.nvram.size());
        std::uint32_t n = 0;
        EXPECT_TRUE(s.searchbyTagIndex(tag, &n)) << std::hex << tag;
        std::uint64_t v = 0;
        s.LoadQWORD(&v, n, 0);
        return v;
    }
};

}  // namespace

TEST(DeviceClass, StartUpReadsTheSelfDescriptionOnce) {
    Rig r;
    ASSERT_TRUE(r.start());
    EXPECT_EQ(r.lastError(), 0);
    EXPECT_EQ(r.dev.received[0x00], 1);
    // Reading a stream takes two requests: the first brings its size and the second its bytes. A
    // refused size therefore ends after one, as RefusedStreamSizesAllocateNothing checks.
    EXPECT_EQ(r.dev.received[0x1001], 2);
    EXPECT_EQ(r.dev.received[0x1002], 2);
    // A second initialisation tests the unit again, hence the count of 2 for opcode 0x00, but
    // keeps the self-description it already has.
    ASSERT_TRUE(r.driver->InitializeScanner());
    EXPECT_EQ(r.dev.received[0x00], 2);
    EXPECT_EQ(r.dev.received[0x1001], 2);
}

TEST(DeviceClass, AbilityRecordOfTheProfile) {
    Rig r;
    ASSERT_TRUE(r.start());
    SCANNERABILITY a;
    // Filling the record with 0xEE first makes a field the driver forgot to set show up, above all
    // among those expected to be zero.
    std::memset(&a, 0xEE, sizeof a);
    ASSERT_TRUE(r.driver->GetScannerAbility(&a));
    EXPECT_EQ(std::memcmp(a.Model, "MFP-EMU1", 8), 0);
    EXPECT_EQ(std::memcmp(a.FirmwareVersion, "1.00", 4), 0);
    // The unary plus hands gtest a promoted copy instead of the field itself, and makes byte
    // fields print as numbers.
    EXPECT_EQ(+a.OpticalRes, 600);
    EXPECT_EQ(+a.MaxXRes, 600);
    EXPECT_EQ(+a.MaxYRes, 600);
    EXPECT_EQ(+a.DataWidth, 0x89);
    EXPECT_EQ(+a.HasExtendAbility, 1);
    EXPECT_EQ(+a.ImageType, 0xA0);
    EXPECT_EQ(+a.ScanMethod, 0xE4);
    EXPECT_EQ(+a.FlatbedMaxWidth, 2550);
    EXPECT_EQ(+a.FlatbedMaxLength, 3508);
    EXPECT_EQ(+a.ADFMaxWidth, 2550);
    EXPECT_EQ(+a.ADFMaxLength, 4200);
    // The OR is zero only if each of the five fields is zero, so one check covers them together.
    EXPECT_EQ(+a.Reserved2 | a.HalftoneNum | a.TransparencyMaxWidth | a.SizeOfExtendAbility | a.Reserved3[2], 0);
}

TEST(DeviceClass, ExtendedAbilityRecordOfTheProfile) {
    Rig r;
    ASSERT_TRUE(r.start());
    SCANNERABILITYEX a;
    std::memset(&a, 0xEE, sizeof a);
    ASSERT_TRUE(r.driver->GetScannerAbilityEx(&a));
    // The comparison includes the zero padding: 8 letters and 4 zeros here, then 15 characters and
    // 5 zeros for the model name.
    EXPECT_EQ(std::memcmp(a.VendorName, "EMULATED\0\0\0\0", 12), 0);
    EXPECT_EQ(std::memcmp(a.ModelName, "MFP-EMU1 Duplex\0\0\0\0\0", 20), 0);
    EXPECT_EQ(std::memcmp(a.PortType, "USB\0", 4), 0);
    EXPECT_EQ(std::memcmp(a.PortAddress, "None", 4), 0);
    // The rig's capability bytes show up in these words: bit 8 as 0x200 here, and bits 5 and 7 as
    // 0x1000000 and 0x80000 in ScannerCapability2. Bits 10 and 11 are clear, so ScannerCapability3
    // is 0.
    EXPECT_EQ(+a.ScannerCapability, 0x17000210u);
    EXPECT_EQ(+a.DriverFunctionSupport, 0x02712BFFu);
    EXPECT_EQ(+a.ScannerCapability2, 0x01482182u);
    EXPECT_EQ(+a.DriverFunctionSupport2, 0x84u);
    EXPECT_EQ(+a.ScannerCapability3, 0u);
    EXPECT_EQ(+a.ImageType, 0xA0);
    EXPECT_EQ(+a.ScanMethod, 0x12E4);
    EXPECT_EQ(+a.ChannelsPerPixel, 0xC0);
    EXPECT_EQ(+a.BitsPerChannel, 0x98);
    EXPECT_EQ(+a.LineartPixelBound, 8);
    EXPECT_EQ(+a.HalftonePixelBound, 8);
    EXPECT_EQ(+a.Gray4bitsPixelBound, 2);
    EXPECT_EQ(+a.MaxGrayXRes, 600);
    EXPECT_EQ(+a.MaxColorYRes, 600);
    EXPECT_EQ(+a.YCbCrCapability, 0);
    EXPECT_EQ(+a.HalftoneNum, 0);
}

TEST(DeviceClass, ModeAndSourceListsBecomeBitSets) {
    InfoOptions o;
    o.modes = {0, 2, 5};
    o.sources = {0, 3};
    Rig r(o);
    ASSERT_TRUE(r.start());
    SCANNERABILITY a;
    SCANNERABILITYEX x;
    ASSERT_TRUE(r.driver->GetScannerAbility(&a));
    ASSERT_TRUE(r.driver->GetScannerAbilityEx(&x));
    EXPECT_EQ(+a.DataWidth, 0x89);
    EXPECT_EQ(+a.ImageType, 0xA0);
    EXPECT_EQ(+a.ScanMethod, 0xE4);
    EXPECT_EQ(+x.ScanMethod, 0x12E4);
    EXPECT_EQ(+x.DriverFunctionSupport, 0x2712BFFu);
    // The default profile's word, 0x01482182, lacks 0x10000, so this bit comes from the lists
    // given here; 0x2000 is set in both.
    EXPECT_TRUE(+x.ScannerCapability2 & 0x10000);
    EXPECT_TRUE(x.ScannerCapability2 & 0x2000);
    // The default profile has 0x10 set (0x17000210), so the changed lists are what clears it.
    EXPECT_FALSE(x.ScannerCapability & 0x10);  // no true grey
}

TEST(DeviceClass, DefaultsForMissingOptionalTags) {
    InfoOptions o;
    o.lineartBound = 4;
    o.withFirmware = false;
    o.withOptical = false;
    o.withOverscan = false;
    o.sources = {0};
    Rig r(o);
    ASSERT_TRUE(r.start());
    SCANNERABILITY a;
    SCANNERABILITYEX x;
    ASSERT_TRUE(r.driver->GetScannerAbility(&a));
    ASSERT_TRUE(r.driver->GetScannerAbilityEx(&x));
    // The device states a bound of 4, yet the record reports 8.
    EXPECT_EQ(+x.LineartPixelBound, 8);
    EXPECT_EQ(+a.OpticalRes, 600);
    EXPECT_EQ(std::memcmp(a.FirmwareVersion, "0.00", 4), 0);
    EXPECT_EQ(std::memcmp(x.FirmwareVersion, "0.00\0\0\0\0", 8), 0);
    // This is the profile's 0x02712BFF without bit 0x8. The two checks after it likewise look for
    // bits that the profile has set, in 0x01482182 and 0x84.
    EXPECT_EQ(+x.DriverFunctionSupport, 0x2712BF7u);
    EXPECT_EQ(+x.ScannerCapability2 & 0x400000, 0u);
    EXPECT_EQ(+x.DriverFunctionSupport2 & 0x80, 0u);
    // With source 0 alone there is no feeder to describe, so its width is 0 and not a value left
    // over from the flatbed.
    EXPECT_EQ(+a.ADFMaxWidth, 0);
}

// A self-description the abilities cannot be built from fails the start:
// the device could take no scan request.
TEST(DeviceClass, OutOfRangeSourceFailsTheStart) {
    InfoOptions o;
    // Source 3 is accepted in ModeAndSourceListsBecomeBitSets, so 4 is the first number past the
    // valid range.
    o.sources = {0, 4};
    Rig r(o);
    EXPECT_FALSE(r.start());
    EXPECT_EQ(r.lastError(), 2999);
    EXPECT_EQ(r.lastError(), 0);  // read and cleared
}

// Each case sets a single capability bit and looks for a single bit in one of the record's words,
// then repeats the start with the bit clear. The second half shows that the word's bit follows the
// capability and is not set anyway.
TEST(DeviceClass, CapabilityBitsReachTheirWords) {
    using Get = std::uint32_t (*)(const SCANNERABILITYEX&);
    const Get cap = [](const SCANNERABILITYEX& x) -> std::uint32_t { return x.ScannerCapability; };
    const Get cap2 = [](const SCANNERABILITYEX& x) -> std::uint32_t { return x.ScannerCapability2; };
    const Get fs2 = [](const SCANNERABILITYEX& x) -> std::uint32_t { return x.DriverFunctionSupport2; };
    const Get cap3 = [](const SCANNERABILITYEX& x) -> std::uint32_t { return x.ScannerCapability3; };
    const struct {
        std::uint32_t bit;
        Get word;
        std::uint32_t value;
    } cases[] = {
        {8, cap, 0x200},       {2, cap, 0x20000},    {0, cap2, 0x8000},   {7, cap2, 0x80000},   {5, cap2, 0x1000000},
        {6, fs2, 0x100},       {11, fs2, 0x8000},    {10, cap3, 0x100},   {11, cap3, 0x10000},
    };
    for (const auto& c : cases) {
        Rig with;
        with.dev.capability = {0, 0};
        // Bit b sits in byte b / 8 at position b % 8: bit 11 becomes 0x08 in the second byte.
        with.dev.capability[c.bit / 8] = static_cast<std::uint8_t>(1u << (c.bit % 8));
        ASSERT_TRUE(with.start());
        SCANNERABILITYEX x;
        ASSERT_TRUE(with.driver->GetScannerAbilityEx(&x));
        EXPECT_EQ(c.word(x) & c.value, c.value) << "bit " << c.bit;
        Rig without;
        without.dev.capability = {0};  // a one-byte block: higher bits read clear
        ASSERT_TRUE(without.start());
        ASSERT_TRUE(without.driver->GetScannerAbilityEx(&x));
        EXPECT_EQ(c.word(x) & c.value, 0u) << "bit " << c.bit;
    }
}

TEST(DeviceClass, RefusedStreamSizesAllocateNothing) {
    // Nothing at all, 2^40 bytes and the largest 64-bit number: each must be refused on the
    // announced size alone, before a buffer is made for it.
    for (std::uint64_t size : {std::uint64_t(0), std::uint64_t(1) << 40, std::uint64_t(~0ull)}) {
        Rig r;
        r.dev.announcedSize = size;
        r.driver = std::make_unique<CKG10>(r.dev.transport());
        ASSERT_TRUE(r.driver->InitializeDriver());
        EXPECT_FALSE(r.driver->InitializeScanner());
        EXPECT_EQ(r.lastError(), 2999) << size;
        // One request and no second: the driver stopped at the size and did not ask for the data.
        EXPECT_EQ(r.dev.received[0x1001], 1) << size;
    }
}

TEST(DeviceClass, DeviceErrorAtStartUpIsReported) {
    Rig r;
    r.dev.failOpcode[0x00] = 2014;
    r.driver = std::make_unique<CKG10>(r.dev.transport());
    ASSERT_TRUE(r.driver->InitializeDriver());
    EXPECT_FALSE(r.driver->InitializeScanner());
    long e = 0;
    BYTE b = 0;
    // The one-byte status is read first because it leaves the code in place, while
    // GetScannerStatusEx clears it. The code 2014 does not fit a byte and is reported there as
    // 104.
    r.driver->GetScannerStatus(nullptr, nullptr, nullptr, &b);
    r.driver->GetScannerStatusEx(nullptr, nullptr, nullptr, &e);
    EXPECT_EQ(e, 2014);
    EXPECT_EQ(b, 104);
}

TEST(DeviceClass, WithoutADeviceEveryOperationFailsWith2019) {
    FakeMfpDevice dev;
    dev.present = false;
    // The constructor already looks for the device, so deviceFound() has its answer before
    // InitializeDriver is called.
    CKG10 driver(dev.transport());
    EXPECT_FALSE(driver.deviceFound());
    NVMDATA n;
    SCANNERABILITY a;
    std::uint16_t v = 0;
    const std::function<BOOL()> calls[] = {
        [&] { return driver.InitializeDriver(); },
        [&] { return driver.InitializeScanner(); },
        [&] { return driver.ReadNVMData(&n); },
        [&] { return driver.WriteNVMData(&n); },
        [&] { return driver.ResetScanner(nullptr); },
        [&] { return driver.GetScannerAbility(&a); },
        [&] { return driver.GeneralOperation(1, 1, 7, 1, &v); },
        [&] { return driver.StartScan(); },
    };
    for (const auto& call : calls) {
        EXPECT_FALSE(call());
        // Reading the error clears it, so each round proves that its own call set 2019 again.
        long e = 0;
        driver.GetScannerStatusEx(nullptr, nullptr, nullptr, &e);
        EXPECT_EQ(e, 2019);
    }
    // The failures came from the driver alone: not a byte was sent over the link.
    EXPECT_TRUE(dev.state().outs.empty());
}

TEST(DeviceClass, ReadNVMDataMapsTheStream) {
    Rig r(InfoOptions{}, 930);
    ASSERT_TRUE(r.start());
    NVMDATA n;
    std::memset(&n, 0xEE, sizeof n);
    ASSERT_TRUE(r.driver->ReadNVMData(&n));
    EXPECT_EQ(std::memcmp(n.SN, "EMU00000001\0", 12), 0);
    EXPECT_EQ(std::memcmp(n.FormalName, "MFP-EMU1", 8), 0);
    // The device keeps seconds and the record whole minutes: 930 / 60 is 15.5 and is cut to 15.
    EXPECT_EQ(+n.PowerSavingTime, 15);
    EXPECT_EQ(+n.FlatbedScanCount, 4u);
    EXPECT_EQ(+n.PadScanCount, 7u);
    EXPECT_EQ(+n.RollerCount, 8u);
    EXPECT_EQ(+n.JamCount, 10u);
    EXPECT_EQ(+n.LeadingEdgeFlatbed, 11);
    EXPECT_EQ(+n.SideEdgeADFRearPage, 16);
    EXPECT_EQ(+n.BornYear, 2024);
    EXPECT_EQ(+n.FirstScanMonth, 2);
    EXPECT_EQ(+n.VerticalMagnification, 7);
    // These fields have no value in the stream and must come out as zero, not as the 0xEE they
    // were filled with.
    EXPECT_EQ(+n.HorizontalMagnification, 0);
    EXPECT_EQ(+n.PrintOutCount, 0);
    EXPECT_EQ(+n.CCDType, 0);
}

TEST(DeviceClass, FullLengthSerialNumberHasNoTerminator) {
    Rig r;
    TagStreamBuilder b;
    // 24 characters fill the whole field and leave no room for a closing zero, so the field must
    // be compared by length and not as a C string.
    b.text(0x10001, "ABCDEFGHIJKLMNOPQRSTUVWX", 24);
    r.dev.nvram = b.bytes();
    ASSERT_TRUE(r.start());
    NVMDATA n;
    ASSERT_TRUE(r.driver->ReadNVMData(&n));
    EXPECT_EQ(std::memcmp(n.SN, "ABCDEFGHIJKLMNOPQRSTUVWX", 24), 0);
    // The stream now holds the serial number alone; a tag that is not there gives 0.
    EXPECT_EQ(+n.PowerSavingTime, 0);
}

TEST(DeviceClass, WriteNVMDataSendsOnlyWhenAWatchedValueChanged) {
    const struct {
        const char* name;
        std::function<void(NVMDATA&)> change;
        bool sends;
    } cases[] = {
        {"serial number only", [](NVMDATA& n) { n.SN[0] = 'Z'; }, false},
        {"dates only", [](NVMDATA& n) { n.BornYear = 1999; }, false},
        {"power saving unchanged", [](NVMDATA& n) { n.PowerSavingTime = 15; }, false},
        {"power saving 16", [](NVMDATA& n) { n.PowerSavingTime = 16; }, true},
        {"pad count", [](NVMDATA& n) { n.PadScanCount = 0; }, true},
        {"roller count", [](NVMDATA& n) { n.RollerCount = 0; }, true},
        {"magnification", [](NVMDATA& n) { n.VerticalMagnification = 9; }, true},
    };
    for (const auto& c : cases) {
        Rig r;
        ASSERT_TRUE(r.start());
        NVMDATA n;
        ASSERT_TRUE(r.driver->ReadNVMData(&n));
        c.change(n);
        // The call succeeds even when nothing is sent: having nothing to change is not an error.
        EXPECT_TRUE(r.driver->WriteNVMData(&n)) << c.name;
        EXPECT_EQ(r.dev.nvramWrites.size(), c.sends ? 1u : 0u) << c.name;
    }
    Rig r;
    ASSERT_TRUE(r.start());
    NVMDATA n;
    ASSERT_TRUE(r.driver->ReadNVMData(&n));
    n.PowerSavingTime = 16;
    n.BornYear = 1999;
    ASSERT_TRUE(r.driver->WriteNVMData(&n));
    // 16 minutes go back to the device as 16 * 60 = 960 seconds.
    EXPECT_EQ(r.nvramValue(0x10011), 960u);
    EXPECT_EQ(r.nvramValue(0x10012), 1999u);  // written along with the change
}

TEST(DeviceClass, ReadNVRAMZeroesTheBufferAndCopiesTheRecord) {
    Rig r;
    ASSERT_TRUE(r.start());
    std::vector<std::uint8_t> buf(200, 0xEE);
    ASSERT_TRUE(r.driver->ReadNVRAM(buf.data(), 200));
    EXPECT_EQ(buf[0], 7);  // PadScanCount
    // The record ends within the first 128 bytes; the remaining 72 must be zero, so the caller's
    // old bytes do not survive behind it.
    EXPECT_EQ(std::vector<std::uint8_t>(buf.begin() + 128, buf.end()), std::vector<std::uint8_t>(72, 0));
}

TEST(DeviceClass, SetNVRAMValueOverlaysFromTheMagnification) {
    Rig r;
    ASSERT_TRUE(r.start());
    EXPECT_FALSE(r.driver->SetNVRAMValue(nullptr, 0, 7));
    EXPECT_FALSE(r.driver->SetNVRAMValue(nullptr, 0, 9));
    EXPECT_TRUE(r.driver->SetNVRAMValue(nullptr, 0, 19));
    // None of the three calls led to an NVRAM write, including the one for 19 that reported
    // success.
    EXPECT_EQ(r.dev.received[0x1050], 0);
    // The magnification takes two bytes, low byte first, so 0x34 0x12 becomes 0x1234 and the 0x99
    // bytes have no part in it.
    std::uint8_t value[4] = {0x34, 0x12, 0x99, 0x99};
    ASSERT_TRUE(r.driver->SetNVRAMValue(value, 4, 18));
    EXPECT_EQ(r.nvramValue(0x1005D), 0x1234u);
    EXPECT_EQ(r.nvramValue(0x10007), 7u);  // everything else written back unchanged
    std::vector<std::uint8_t> big(500, 0);
    big[0] = 5;
    // A block longer than what is left of the record is accepted, and its start still lands in the
    // magnification.
    EXPECT_TRUE(r.driver->SetNVRAMValue(big.data(), 500, 18));
    EXPECT_EQ(r.nvramValue(0x1005D), 5u);
}

TEST(DeviceClass, PreGammaListsLandInTheirGroup) {
    Rig r;
    ASSERT_TRUE(r.start());
    std::uint8_t index[4 + 16] = {0};
    index[0] = 2 | (3 << 3) | (1 << 5);  // sensor 2, channel 3, colour
    index[1] = 4;
    // Behind the four-byte header stand eight two-byte numbers, low byte first, with the values 10
    // to 17. As index[1] is 4, they form two lists of four.
    for (int i = 0; i < 8; ++i) index[4 + 2 * i] = static_cast<std::uint8_t>(10 + i);
    ASSERT_TRUE(r.driver->SetMemberOfStructure(2, 2, index, sizeof index, nullptr));
    EXPECT_EQ(r.nvramValue(0x1002F), 4u);
    // The first list starts at 0x10033 with 10 and the second four tags later, at 0x10037, with
    // 14. Tag 0x1002D stands for another group and must stay 0.
    EXPECT_EQ(r.nvramValue(0x10033), 10u);
    EXPECT_EQ(r.nvramValue(0x10037), 14u);
    EXPECT_EQ(r.nvramValue(0x1002D), 0u);

    index[0] = 2 | (0 << 3) | (1 << 5);  // colour with channel 0
    EXPECT_FALSE(r.driver->SetMemberOfStructure(2, 2, index, sizeof index, nullptr));
    long e = 0;
    r.driver->GetScannerStatusEx(nullptr, nullptr, nullptr, &e);
    EXPECT_EQ(e, 2005);
    EXPECT_FALSE(r.driver->SetMemberOfStructure(3, 2, index, sizeof index, nullptr));
    // The header is made valid again, so the short length is the sole reason to refuse: 10 bytes
    // hold the header and three of the eight numbers.
    index[0] = 2 | (3 << 3) | (1 << 5);
    EXPECT_FALSE(r.driver->SetMemberOfStructure(2, 2, index, 10, nullptr));  // lists cut short
}

TEST(DeviceClass, TuneScanLengthScalesToThreeHundred) {
    Rig r;
    ASSERT_TRUE(r.start());
    EXPECT_EQ(r.driver->TuneScanLength(0, 120, 1), 1u);
    // Lengths come in at 600 dots per inch and are kept at 300, so 120 becomes 60 and the 30 below
    // becomes 15.
    EXPECT_EQ(r.driver->tuneScanSet().HeadLength, 60);
    EXPECT_EQ(r.driver->TuneScanLength(1, 120, 7), 1u);
    // A third argument of 7 is answered with 1 as well, but leaves the tail length untouched.
    EXPECT_EQ(r.driver->tuneScanSet().TailLength, 0);
    EXPECT_EQ(r.driver->TuneScanLength(1, 30, 3), 1u);
    EXPECT_EQ(r.driver->tuneScanSet().RightLength, 15);
}

TEST(DeviceClass, FactoryInitialisationKeepsEdgesAndMagnification) {
    Rig r;
    ASSERT_TRUE(r.start());
    // The record is filled by byte offset: the serial number from 4, three letters from 48 and
    // three binary bytes from 51.
    std::vector<std::uint8_t> init(64, 0);
    std::memcpy(init.data() + 4, "NEWSERIAL", 9);
    std::memcpy(init.data() + 48, "ABC", 3);
    init[51] = 0x0A;
    init[52] = 0x0B;
    init[53] = 0x0C;
    ASSERT_TRUE(r.driver->InitializeNVM(reinterpret_cast<LPInitNVMData>(init.data())));
    // The counters held 4 and 8 before and are reset, while the edges, the magnification and the
    // power saving time below keep the values they had.
    EXPECT_EQ(r.nvramValue(0x10004), 0u);
    EXPECT_EQ(r.nvramValue(0x10008), 0u);
    EXPECT_EQ(r.nvramValue(0x1000B), 11u);
    EXPECT_EQ(r.nvramValue(0x1005D), 7u);
    EXPECT_EQ(r.nvramValue(0x10011), 900u);
    KSMFP_TagStream s(r.dev.nvram.data(), r.dev.nvram.size());
    std::uint32_t n = 0;
    char text[40];
    ASSERT_TRUE(s.searchbyTagIndex(0x10001, &n));
    s.Loadnchars(text, n, 10);
    EXPECT_EQ(std::memcmp(text, "NEWSERIAL\0", 10), 0);
    ASSERT_TRUE(s.searchbyTagIndex(0x10026, &n));
    s.Loadnchars(text, n, 7);
    // The three binary bytes are stored as text, two lowercase hex digits each, with a closing
    // zero: 0x0A 0x0B 0x0C becomes "0a0b0c".
    EXPECT_EQ(std::memcmp(text, "0a0b0c\0", 7), 0);
    ASSERT_TRUE(s.searchbyTagIndex(0x10024, &n));
    s.Loadnchars(text, n, 9);
    // The vendor text is not part of the given record; it matches the vendor name in the device's
    // self-description.
    EXPECT_EQ(std::memcmp(text, "EMULATED\0", 9), 0);
}

TEST(DeviceClass, EdgeDataGoesToTheSourcesTags) {
    Rig r;
    ASSERT_TRUE(r.start());
    LeadingSizeEdgeData e {-5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(r.driver->SendEdgeData(&e, 0));
    // A negative edge is stored with its sign extended to 64 bits, so the comparison value is
    // widened in the same way.
    EXPECT_EQ(r.nvramValue(0x1000B), static_cast<std::uint64_t>(-5));
    EXPECT_EQ(r.nvramValue(0x1000C), 6u);
    ASSERT_TRUE(r.driver->SendEdgeData(&e, 5));
    // Source 5 takes the fourth and sixth members of the same structure, where source 0 took the
    // first two.
    EXPECT_EQ(r.nvramValue(0x1000F), 8u);
    EXPECT_EQ(r.nvramValue(0x10010), 10u);
    EXPECT_FALSE(r.driver->SendEdgeData(&e, 4));
    BYTE b = 0;
    r.driver->GetScannerStatus(nullptr, nullptr, nullptr, &b);
    EXPECT_EQ(b, 151);
}

TEST(DeviceClass, TestNVMWritesReadsBackAndRestores) {
    Rig r;
    ASSERT_TRUE(r.start());
    std::vector<std::uint8_t> before = r.dev.nvram;
    EXPECT_TRUE(r.driver->TestNVM());
    // One write carries the test values and one puts the old ones back, so the device ends with
    // the same bytes it began with.
    EXPECT_EQ(r.dev.nvramWrites.size(), 2u);
    EXPECT_EQ(r.dev.nvram, before);
}

TEST(DeviceClass, OverscanQueriesAndScanFunction) {
    InfoOptions o;
    o.overscanHead = 75;
    Rig r(o);
    ASSERT_TRUE(r.start());
    const struct {
        BYTE op;
        WORD tag;
        std::uint16_t expect;
    } cases[] = {{1, 1, 150}, {1, 3, 120}, {1, 5, 60}, {1, 7, 60}, {1, 2, 0xBEEF}, {1, 11, 0xBEEF}, {2, 1, 0xBEEF}};
    for (const auto& c : cases) {
        std::uint16_t v = 0xBEEF;
        EXPECT_TRUE(r.driver->GeneralOperation(c.op, c.tag, 7, 1, &v)) << c.tag;
        EXPECT_EQ(v, c.expect) << c.tag;
    }
    EXPECT_EQ(r.dev.received[0x2C], 0);
    // This operation is the one that reaches the device: the queries above were answered without
    // sending opcode 0x2C.
    EXPECT_TRUE(r.driver->GeneralOperation(2, 0x4016, 0, 0, nullptr));
    EXPECT_EQ(r.dev.received[0x2C], 1);

    InfoOptions none;
    none.withOverscan = false;
    Rig n(none);
    ASSERT_TRUE(n.start());
    std::uint16_t v = 0xBEEF;
    EXPECT_TRUE(n.driver->GeneralOperation(1, 1, 7, 1, &v));
    EXPECT_EQ(v, 0xBEEF);
}

TEST(DeviceClass, SearchWalksTheTableUntilTheZeroRow) {
    FakeMfpDevice dev;
    std::vector<std::uint16_t> asked;
    CKG10Transport t = dev.transport();
    // The replaced search notes each product number it is asked for, which shows the order of the
    // table and that the walk stops at the first match.
    t.findScanner = [&](std::uint16_t, std::uint16_t pid) {
        asked.push_back(pid);
        return pid == 0x0212;
    };
    {
        CKG10 driver(t);
        EXPECT_TRUE(driver.deviceFound());
        EXPECT_EQ(asked, (std::vector<std::uint16_t>{0x0210, 0x0211, 0x0212}));
    }
    asked.clear();
    // The table is global. The search happens in the constructor, so the row is put back right
    // after it, before any check, and later tests see the full table.
    DeviceConfiguration saved = DeviceConfigurationArray[1];
    DeviceConfigurationArray[1].wPID = 0;  // rows after it are not looked at
    CKG10 driver(t);
    DeviceConfigurationArray[1] = saved;
    EXPECT_FALSE(driver.deviceFound());
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{0x0210}));
    long e = 0;
    driver.GetScannerStatusEx(nullptr, nullptr, nullptr, &e);
    EXPECT_EQ(e, 2019);
}

TEST(DeviceClass, FactoryVendorTextIsBoundedByItsRecord) {
    Rig r;
    TagStreamBuilder info;
    info.text(1, std::string(40, 'V'), 40);
    std::vector<std::uint8_t> rest = deviceInformation();
    rest.erase(rest.begin(), rest.begin() + 20);  // drop the profile's own vendor record
    std::vector<std::uint8_t> all = info.bytes();
    all.insert(all.end(), rest.begin(), rest.end());
    r.dev.deviceInformation = all;
    ASSERT_TRUE(r.start());
    std::vector<std::uint8_t> init(64, 0);
    ASSERT_TRUE(r.driver->InitializeNVM(reinterpret_cast<LPInitNVMData>(init.data())));
    KSMFP_TagStream s(r.dev.nvram.data(), r.dev.nvram.size());
    ASSERT_EQ(s.getTagStreamSize(), nvramStream().size());  // nothing grew
    std::uint32_t n = 0;
    ASSERT_TRUE(s.searchbyTagIndex(0x10024, &n));
    char text[16];
    s.Loadnchars(text, n, 16);
    // The NVRAM record has room for 16 bytes, so 15 of the 40 letters are kept and the last byte
    // stays the closing zero.
    EXPECT_EQ(std::string(text, 15), std::string(15, 'V'));
    EXPECT_EQ(text[15], 0);
}

namespace {

// An empty handler is needed: an ignored signal would not interrupt the wait, and the default
// action of SIGUSR1 would end the process.
void ignoreSignal(int) {}

// Runs `call` on this thread while another thread keeps interrupting it, so
// that a wait on a held lock ends at once instead of after its time-out.
template <typename Call>
auto interrupted(Call call) {
    struct sigaction quiet {}, old {};
    quiet.sa_handler = ignoreSignal;  // no SA_RESTART: the wait returns
    sigaction(SIGUSR1, &quiet, &old);
    std::atomic<bool> done {false};
    // Taken here and not inside the lambda, where pthread_self() would name the poking thread.
    const pthread_t self = pthread_self();
    std::thread poke([&] {
        // One signal could arrive before the wait has begun and be lost, so it is sent again every
        // 20 ms until the call returns.
        while (!done) {
            pthread_kill(self, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    auto result = call();
    done = true;
    // The thread must be gone before the old handler returns; a late SIGUSR1 could otherwise meet
    // the default action and end the test program.
    poke.join();
    sigaction(SIGUSR1, &old, nullptr);
    return result;
}

}  // namespace

TEST(DeviceClass, FeederStatusWithoutTheJobLockIsBusy) {
    Rig r;
    ASSERT_TRUE(r.start());
    LogCapture log("busy");

    // Another process holds the driver's job lock.
    ksmfp::Event holder("Global\\CKG10Event", 5);
    ASSERT_TRUE(holder.SeizeControl());
    BYTE status = 0xEE;
    const BOOL ok = interrupted([&] { return r.driver->GetADFStatus(&status); });
    // Released before the checks, so that the lock is free for the tests that follow whatever
    // their outcome.
    holder.ReleaseControl();

    EXPECT_FALSE(ok);
    EXPECT_EQ(r.lastError(), 2000);
    // The caller's byte is untouched, since a failed call has no feeder status to give.
    EXPECT_EQ(status, 0xEE);
    EXPECT_EQ(r.dev.received[0x1004], 0);  // no media status read
    EXPECT_TRUE(log.hasLine("  VAZU_DRIVER_BUSY"));
}

// The look at the feeder waits for the holder of the job lock, who gives it
// back after a while, and then reads the media status.
void ExpectFeederStatusOnceTheHolderLetsGo(Rig& r, ksmfp::Event& holder) {
    // The release comes from a second thread because this one is inside GetADFStatus, waiting for
    // the lock. The join below keeps the references to `holder` valid until the thread is done.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.ReleaseControl();
    });
    BYTE status = 0;
    const BOOL ok = r.driver->GetADFStatus(&status);
    release.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.dev.received[0x1004], 1);  // the media status was read
}

// After a cancel the job's end does not wait for a job lock that another
// process holds; once that end is over (the job's EndScanJob) or the next
// job is announced, every call does, such as the next job's look at the
// feeder, which comes before the job's announcement and set-up.
TEST(DeviceClass, TheCallsAfterACancelledJobsEndWaitForTheJobLock) {
    const std::pair<const char*, std::function<BOOL(CKG10&)>> ends[] = {
        {"EndScanJob", [](CKG10& d) { return d.EndScanJob(); }},
        {"the next job's announcement", [](CKG10& d) { return d.StartScanJob(true); }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.first);
        Rig r;
        ASSERT_TRUE(r.start());
        ksmfp::Event holder("Global\\CKG10Event", 5);
        // The cancel comes before the lock is taken, so the driver is already in the job's end
        // when it finds the lock held.
        r.driver->DoCancel();
        ASSERT_TRUE(holder.SeizeControl());
        BYTE status = 0;
        EXPECT_FALSE(r.driver->GetADFStatus(&status));  // still the job's end
        EXPECT_EQ(r.lastError(), 2000);
        // Both ways out must succeed while the other holder still has the lock; the helper then
        // checks that waiting is back.
        ASSERT_TRUE(end.second(*r.driver));
        ExpectFeederStatusOnceTheHolderLetsGo(r, holder);
    }
}

// A process that ended in the middle of a write left the device waiting
// for that write's data: the open's first command packet is taken for
// them and answered with the other command's check code, both the grant
// the process never read and the data status, or only the data status
// when the process had read the grant. The open reads off what is left and
// tests the unit once more; a device that answers out of step again fails
// the open.
TEST(DeviceClass, TheOpenTakesTheConnectionBackInStep) {
    struct Case {
        const char* what;
        // `grantLeft` says whether the unread grant is queued before the data status; `outOfStep`
        // is how many unit tests get such an answer before the device behaves again.
        bool grantLeft;
        int outOfStep;
        bool opens;
    };
    const Case cases[] = {
        {"grant and data status", true, 1, true},
        {"data status only", false, 1, true},
        {"out of step twice", true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        // A copy of the fake device's own handler, taken before it is replaced, so that other
        // commands still get their usual answers.
        auto normal = r.dev.state().onCommand;
        int left = c.outOfStep;
        r.dev.state().onCommand = [&](const SeenCommand& cmd, ScriptState& s) {
            // The order of the test matters: `left` is counted down for opcode 0x00 alone, so
            // other commands do not use up the wrong answers.
            if (cmd.opcode != 0x00 || left-- <= 0) return normal(cmd, s);
            if (c.grantLeft) s.queue(statusBlock(0, 64, 0x5EED));  // the earlier write's grant
            // 0x5EED is not the check code of the command just sent, and that mismatch is how the
            // driver can tell that the answer belongs to something else.
            s.queue(statusBlock(2005, 64, 0x5EED));                 // its data status: the packet as data
        };
        const bool started = r.start();
        int tests = 0;
        for (const SeenCommand& cmd : r.dev.state().commands()) tests += cmd.opcode == 0x00;
        EXPECT_EQ(tests, 2);  // begun again once, never more
        EXPECT_EQ(started, c.opens);
        EXPECT_EQ(r.lastError(), c.opens ? 0 : 2023);
        // Two requests are the full read of the self-description, as in a normal start; after a
        // second wrong answer the start must end before the first of them.
        EXPECT_EQ(r.dev.received[0x1001], c.opens ? 2 : 0);  // the start went on, or stopped
    }
}
