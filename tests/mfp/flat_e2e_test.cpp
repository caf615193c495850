// The driver library through its flat exports against the emulated
// multifunction device, over the real libusb.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "flat_interface.h"
#include "mfp_models.h"
#include "nvram_store.h"
#include "mfp_usb_model.h"
#include "simulator.h"

namespace {

// Drives the built library through its exported functions against an emulated device in the
// simulator. A test plugs a model with chosen options, calls open(), and compares what the exports
// return with the options or with the model's own memory. The two start calls must run in that
// order, and the device must be plugged before them. TearDown() ends the driver, unloads the
// library and then fails the test if the model noted any violations, so even a test with few
// checks of its own also covers the traffic it caused.
class FlatE2E : public ::testing::Test {
protected:
    void plug(const emu::ModelOptions& options = {}) {
        auto model = emu::makeMfpModel(options);
        // Taken before the move, because the simulator owns the model from then on. The pointer
        // stays good in TearDown(), as sim_ is a member and is destroyed later.
        model_ = dynamic_cast<emu::mfp::MfpUsbModel*>(model.get());
        sim_.addUsbDevice(std::move(model));
    }
    void SetUp() override {
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        lib_ = dlopen(KSMFP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (lib_) {
            // Must come before dlclose(), while the library's code is still mapped.
            call<decltype(TerminateDriver)>("TerminateDriver")();
            dlclose(lib_);
        }
        if (model_) {
            std::vector<std::string> v = model_->violations();
            EXPECT_TRUE(v.empty()) << (v.empty() ? "" : v.front());
        }
    }
    template <typename F>
    F* call(const char* name) {
        return reinterpret_cast<F*>(dlsym(lib_, name));
    }
    long lastStatus() {
        long code = -1;
        call<decltype(GetLastStatusCode)>("GetLastStatusCode")(nullptr, &code);
        return code;
    }
    bool open() {
        return call<decltype(InitializeDriver)>("InitializeDriver")() &&
               call<decltype(InitializeScanner)>("InitializeScanner")();
    }
    NVMDATA readNvm() {
        NVMDATA n;
        // The fill makes a field that the driver leaves alone show up as 0xEE instead of a
        // plausible zero.
        std::memset(&n, 0xEE, sizeof n);
        EXPECT_TRUE(call<decltype(ReadNVMData)>("ReadNVMData")(&n));
        return n;
    }

    emu::Simulator sim_;
    emu::mfp::MfpUsbModel* model_ = nullptr;
    void* lib_ = nullptr;
};

}  // namespace

TEST_F(FlatE2E, StartUpAndAbilities) {
    plug();
    ASSERT_TRUE(open());
    EXPECT_EQ(lastStatus(), 0);
    SCANNERABILITY a;
    std::memset(&a, 0xEE, sizeof a);
    ASSERT_TRUE(call<decltype(GetScannerAbility)>("GetScannerAbility")(&a));
    // Compares four characters without a terminator, whereas the port type below is compared over
    // four bytes that include its closing zero.
    EXPECT_EQ(std::memcmp(a.FirmwareVersion, "1.00", 4), 0);
    EXPECT_EQ(std::strncmp(a.Model, "KG20", 4), 0);
    EXPECT_EQ(+a.OpticalRes, 600);
    EXPECT_EQ(+a.MaxXRes, 600);
    EXPECT_EQ(+a.MaxYRes, 600);
    EXPECT_EQ(+a.HasExtendAbility, 1);
    EXPECT_EQ(+a.DataWidth, 0x89);
    EXPECT_EQ(+a.ImageType, 0xA0);
    EXPECT_EQ(+a.ScanMethod, 0xE4);
    EXPECT_GT(+a.FlatbedMaxWidth, 0);
    EXPECT_GT(+a.ADFMaxLength, 0);

    SCANNERABILITYEX x;
    std::memset(&x, 0xEE, sizeof x);
    ASSERT_TRUE(call<decltype(GetScannerAbilityEx)>("GetScannerAbilityEx")(&x));
    EXPECT_EQ(std::memcmp(x.VendorName, "KESTOVA", 7), 0);
    EXPECT_EQ(std::memcmp(x.PortType, "USB", 4), 0);
    EXPECT_EQ(+x.ScanMethod, 0x12E4);
    EXPECT_EQ(+x.ScannerCapability, 0x17000210u);
    EXPECT_EQ(+x.DriverFunctionSupport, 0x02712BFFu);
    EXPECT_EQ(+x.ScannerCapability2, 0x01482182u);
    EXPECT_EQ(+x.DriverFunctionSupport2, 0x84u);
    EXPECT_EQ(+x.ChannelsPerPixel, 0xC0);
    EXPECT_EQ(+x.BitsPerChannel, 0x98);
    EXPECT_EQ(+x.YCbCrCapability, 0);
    // Both structures describe the same device, so their sizes must agree.
    EXPECT_EQ(+x.FlatbedMaxWidth, a.FlatbedMaxWidth);
    EXPECT_EQ(+x.ADFMaxLength, a.ADFMaxLength);
}

TEST_F(FlatE2E, NonVolatileMemoryReadAndWrite) {
    plug({{"serial", "KG20TEST0042"}});
    ASSERT_TRUE(open());
    NVMDATA n = readNvm();
    // Thirteen bytes are the twelve characters and the closing zero, which shows that the rest of
    // the field does not run on.
    EXPECT_EQ(std::memcmp(n.SN, "KG20TEST0042", 13), 0);
    EXPECT_EQ(+n.PowerSavingTime, 15);
    EXPECT_EQ(+n.HorizontalMagnification, 0);

    n.PowerSavingTime = 20;
    ASSERT_TRUE(call<decltype(WriteNVMData)>("WriteNVMData")(&n));
    EXPECT_EQ(+readNvm().PowerSavingTime, 20);

    // Low byte first: 05 01 is read back as 0x0105, or 261.
    std::uint8_t mag[2] = {0x05, 0x01};
    ASSERT_TRUE(call<decltype(SetNVRAMValue)>("SetNVRAMValue")(mag, 2, 18));
    NVMDATA after = readNvm();
    EXPECT_EQ(+after.VerticalMagnification, 0x0105);
    // Writing one tag must not undo the value written through the whole record before it.
    EXPECT_EQ(+after.PowerSavingTime, 20);
    // Tag 8 is refused, although the buffer and size are the ones that tag 18 accepted.
    EXPECT_FALSE(call<decltype(SetNVRAMValue)>("SetNVRAMValue")(mag, 2, 8));

    std::vector<std::uint8_t> raw(200, 0xEE);
    ASSERT_TRUE(call<decltype(ReadNVRAM)>("ReadNVRAM")(raw.data(), 200));
    // In this raw form the serial number starts at byte 46.
    EXPECT_EQ(std::memcmp(raw.data() + 46, "KG20TEST0042", 12), 0);
    // The buffer was filled with 0xEE, so a zero here shows that the call wrote this far.
    EXPECT_EQ(raw[150], 0);
}

// A serial number that fills all 24 characters of its record is kept whole
// by every call that writes the memory back: the record write, the
// magnification overlay and the factory initialisation.
TEST_F(FlatE2E, FullLengthSerialNumberIsKeptWhole) {
    plug();
    ASSERT_TRUE(open());
    // Takes the whole field by its size, since a serial number of 24 characters leaves no room for
    // a closing zero.
    auto serialOf = [](const NVMDATA& r) { return std::string(reinterpret_cast<const char*>(r.SN), sizeof r.SN); };
    auto deviceSerial = [&] {
        // Looks into the model's memory directly, so that a cut made in both the driver's write
        // and its read could not go unnoticed.
        const emu::mfp::TagRecord* r = model_->device().nvram().stream().find(emu::mfp::nvtag::SerialNumber);
        return r ? std::string(r->data.begin(), r->data.end()) : std::string("missing");
    };
    const std::string sn = "KG20SERIAL-0123456789ABC";  // 24 characters
    ASSERT_EQ(sn.size(), 24u);
    NVMDATA n = readNvm();
    std::memcpy(n.SN, sn.data(), 24);
    n.PowerSavingTime = 20;  // a watched value, so that the record is sent
    ASSERT_TRUE(call<decltype(WriteNVMData)>("WriteNVMData")(&n));
    EXPECT_EQ(deviceSerial(), sn);
    EXPECT_EQ(serialOf(readNvm()), sn);

    std::uint8_t mag[2] = {0x07, 0x01};
    ASSERT_TRUE(call<decltype(SetNVRAMValue)>("SetNVRAMValue")(mag, 2, 18));
    // The call changes tag 18 alone, but the serial number must come through it unharmed.
    EXPECT_EQ(deviceSerial(), sn);

    const std::string factory = "FACTORY-SERIAL-987654321";
    ASSERT_EQ(factory.size(), 24u);
    std::vector<std::uint8_t> init(64, 0);
    // The serial number sits at bytes 4 to 27 of the initialisation data; the rest stays zero.
    std::memcpy(init.data() + 4, factory.data(), 24);
    ASSERT_TRUE(call<decltype(InitializeNVM)>("InitializeNVM")(reinterpret_cast<LPInitNVMData>(init.data())));
    EXPECT_EQ(deviceSerial(), factory);
    EXPECT_EQ(serialOf(readNvm()), factory);
}

TEST_F(FlatE2E, OverscanTags) {
    plug();
    ASSERT_TRUE(open());
    auto general = call<decltype(GeneralOperation)>("GeneralOperation");
    // The odd start value of the last variable reveals whether a call touched it.
    std::uint16_t head = 0, tail = 0, left = 0, right = 0, other = 0xBEEF;
    ASSERT_TRUE(general(1, 1, 7, 1, &head));
    ASSERT_TRUE(general(1, 3, 7, 1, &tail));
    ASSERT_TRUE(general(1, 5, 7, 1, &left));
    ASSERT_TRUE(general(1, 7, 7, 1, &right));
    ASSERT_TRUE(general(1, 2, 7, 1, &other));
    EXPECT_GT(head, 0);
    EXPECT_GT(left, 0);
    // Doubling gives an even number: 25 at 300 dpi would be 50 at 600 dpi.
    EXPECT_EQ(head % 2, 0);  // the device's 300-dpi value at 600 dpi
    // Tag 2 reports success but leaves the caller's value as it was.
    EXPECT_EQ(other, 0xBEEF);
    EXPECT_TRUE(general(2, 0x4016, 0, 0, nullptr));
}

TEST_F(FlatE2E, LastStatusReadAndClear) {
    // The model answers the NVRAM read 0x1050 with code 2012 once.
    plug({{"error_status", "@0x1050:2012"}});
    ASSERT_TRUE(open());
    NVMDATA n;
    EXPECT_FALSE(call<decltype(ReadNVMData)>("ReadNVMData")(&n));
    BYTE b = 0;
    long full;
    // With all bits set beforehand, a write of just the lower four bytes of an eight-byte long
    // would not compare equal to 2012.
    std::memset(&full, 0xFF, sizeof full);
    ASSERT_TRUE(call<decltype(GetScannerStatusEx)>("GetScannerStatusEx")(nullptr, nullptr, nullptr, &full));
    EXPECT_EQ(full, 2012);
    // Reading the full code above also cleared it.
    EXPECT_EQ(lastStatus(), 0);
    ASSERT_TRUE(call<decltype(GetScannerStatus)>("GetScannerStatus")(nullptr, nullptr, nullptr, &b));
    // The byte form is kept separately: reading the full code did not clear it, but reading the
    // byte itself does, as the next call shows.
    EXPECT_EQ(b, 4);
    ASSERT_TRUE(call<decltype(GetScannerStatus)>("GetScannerStatus")(nullptr, nullptr, nullptr, &b));
    EXPECT_EQ(b, 0);
    // The fault fired once: the next read works.
    readNvm();
    EXPECT_EQ(lastStatus(), 0);
}

TEST_F(FlatE2E, ProtocolFaultsOnTheWire) {
    // Three faults at once, none of which may reach the caller: the start and the read succeed and
    // the last status stays 0.
    plug({{"bad_check_code", "@0x1001"}, {"max_grant", "100"}, {"zlp_before_status", "@0x1050:3"}});
    ASSERT_TRUE(open());
    readNvm();
    EXPECT_EQ(lastStatus(), 0);
}

TEST_F(FlatE2E, PrinterInterfaceIsPassedOver) {
    plug({{"printer_interface", "1"}});
    // An extra printer interface must not keep the driver from finding the scanner.
    ASSERT_TRUE(open());
}

// A device whose only interface is a printer's offers no scanner.
TEST_F(FlatE2E, PrinterOnlyDeviceIsNotFound) {
    plug({{"printer_only", "1"}});
    EXPECT_FALSE(open());
    // The same code as with no device plugged in at all.
    EXPECT_EQ(lastStatus(), 2019);
}

TEST_F(FlatE2E, NoDeviceOfOurs) {
    ASSERT_FALSE(call<decltype(InitializeDriver)>("InitializeDriver")());
    EXPECT_EQ(lastStatus(), 2019);
    // The failed start does not block the second call from reporting; it fails too and gives the
    // same 2019.
    EXPECT_FALSE(call<decltype(InitializeScanner)>("InitializeScanner")());
    EXPECT_EQ(lastStatus(), 2019);
}
