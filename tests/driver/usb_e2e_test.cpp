// The driver core through the real libusb against emulated ZOD50 scanners.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "zod50/inquiry_profile.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "simulator.h"
#include "interface/driver_state.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"
#include "transport/usb/libusb_context.h"

namespace {

// A device on the emulated bus. The pointer does not own it: the model behind it belongs to the
// simulator, so an entry must be dropped before that simulator is destroyed.
struct Plugged {
    emu::zod::ScannerDevice* device;
    emu::UsbAddress address;
};

// Gives each test an empty emulated bus and a driver that is not yet started; the test plugs its
// devices in and then calls KSInitializeDriver. Tests may leave devices open, because TearDown
// ends the driver itself and then checks what the driver and the devices were left with.
class UsbDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, which without the preload would not
        // be talking to the emulated bus.
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        sim = std::make_unique<emu::Simulator>();
    }
    void TearDown() override
    {
        // The driver ends first, while its devices still exist, and only then can the count of
        // libusb holds be expected to be 0. The call must also return 0 when a test has already
        // ended the driver itself.
        EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        EXPECT_EQ(LibUsbContextHolders(), 0) << "every libusb hold is released";
        // A violation is a protocol error the emulated device noted, so a test whose calls all
        // succeeded can still fail here. front() is evaluated only when the check fails, that is,
        // when the list has an entry.
        for (const Plugged& p : plugged)
            EXPECT_TRUE(p.device->violations().empty()) << p.device->violations().front();
        plugged.clear();
        sim.reset();
    }

    Plugged Plug(emu::zod::Zod50Options options)
    {
        auto model = emu::makeZod50(options);
        // Taken before the move below, after which model is null.
        emu::zod::ScannerDevice* device = &model->device();
        Plugged p{device, sim->addUsbDevice(std::move(model))};
        plugged.push_back(p);
        return p;
    }

    static emu::zod::Zod50Options WithSerial(const char* serial)
    {
        emu::zod::Zod50Options o;
        o.serial = serial;
        return o;
    }

    // Builds the identifier with lower-case hexadecimal digits, usb:0x3f10:0x0150 and the serial,
    // while the driver's own device name has 0x3F10. Opening by it therefore also shows that the
    // case of the digits does not matter.
    static std::string TargetOf(const char* serial)
    {
        char id[128];
        std::snprintf(id, sizeof(id), "usb:0x%04x:0x%04x:%s", KS_USB_VENDOR_ID, KS_USB_PRODUCT_ZOD50, serial);
        return id;
    }

    std::unique_ptr<emu::Simulator> sim;
    // Devices whose violations TearDown checks. A test that provokes violations on purpose has to
    // take its device out first.
    std::vector<Plugged> plugged;
};

TEST_F(UsbDriver, ListOpenAndReadTheAbility)
{
    Plug(WithSerial("ZOD50EMU0001"));
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DEVLIST* list = nullptr;
    DWORD count = 0;
    ASSERT_EQ(KSGetDeviceList(KS_APPLICATION_ID, &list, &count), 0);
    ASSERT_EQ(count, 1u);
    DEVLIST_ENTRY* entry = list->pFirst;
    EXPECT_STREQ(entry->SerialNumber, "ZOD50EMU0001");
    EXPECT_STREQ(entry->Interface, "usb");
    EXPECT_EQ(std::string(entry->DeviceName), "usb:0x3F10:0x0150:ZOD50EMU0001");
    EXPECT_EQ(entry->VID, uint32_t(KS_USB_VENDOR_ID));
    EXPECT_EQ(entry->PID, uint32_t(KS_USB_PRODUCT_ZOD50));
    // The list is the caller's to free, and entry was reached through it, so every check on the
    // entry comes before this call.
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, list), 0);

    // A named string, so that &target[0] is a writable, null-terminated buffer that outlives the
    // call.
    std::string target = TargetOf("ZOD50EMU0001");
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, &target[0], &handle), 0);
    EXPECT_EQ(handle, 1u);
    void* record = nullptr;
    ASSERT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, &handle, &record), 0);
    const auto* a = static_cast<const DEVICEABILITY_VER200*>(record);
    const emu::zod::InquiryProfile profile = emu::zod::InquiryProfile::builtinZod50();
    // The unary plus passes a promoted copy of the field. gtest takes its arguments by reference,
    // which a packed field or a bit-field cannot be bound to, and it would print a one-byte value
    // as a character.
    EXPECT_EQ(+a->BaseRes, profile.baseResolution());
    EXPECT_EQ(+a->FlatbedMaxWidth, profile.flatbedMaxWidth());
    EXPECT_EQ(+a->FlatbedMaxLength, profile.flatbedMaxLength());
    EXPECT_EQ(+a->ADFMaxWidth, profile.feederMaxWidth());
    EXPECT_EQ(+a->ADFMaxLength, profile.feederMaxLength());
    EXPECT_EQ(+a->ImageType, profile.imageTypes());
    EXPECT_EQ(+a->DeviceType, profile.sources());
    EXPECT_EQ(+a->OpticalRes, profile.opticalResolution());
    EXPECT_EQ(+a->ADFMotorRes, profile.feederMotorResolution());
    EXPECT_EQ(+a->FlatbedMotorRes, profile.flatbedMotorResolution());
    EXPECT_EQ(+a->MinimumRes, profile.minimumResolution());
    EXPECT_EQ(+a->ColorPixelBound, profile.pixelBoundary(2));
    EXPECT_STREQ(a->pPortType, "USB");
    EXPECT_STREQ(a->pPortAddress, "USB");
    const std::vector<uint8_t>& bytes = profile.bytes();
    // Bytes 8 and 9 hold the big-endian offset of the vendor text within the same block: 0x01 and
    // 0x20 would place it at 288. The text there ends with a null, so it can be compared as a
    // string.
    const size_t vendorAt = (bytes[8] << 8) | bytes[9];
    EXPECT_STREQ(a->pVendorName, reinterpret_cast<const char*>(&bytes[vendorAt]));
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, record), 0);
    EXPECT_EQ(KSTerminateDevice(KS_APPLICATION_ID, &handle), 0);
}

TEST_F(UsbDriver, TwoScannersAtOnce)
{
    Plug(WithSerial("EMU-A"));
    Plug(WithSerial("EMU-B"));
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DEVLIST* list = nullptr;
    DWORD count = 0;
    ASSERT_EQ(KSGetDeviceList(KS_APPLICATION_ID, &list, &count), 0);
    ASSERT_EQ(count, 2u);
    DWORD handles[2] = {};
    // The reverse of the order they were plugged in, so that the serial in the target has to
    // select the scanner and not its position on the bus.
    const char* serials[2] = {"EMU-B", "EMU-A"};
    for (int i = 0; i < 2; ++i) {
        std::string target = TargetOf(serials[i]);
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, &target[0], &handles[i]), 0) << serials[i];
        void* record = nullptr;
        ASSERT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, &handles[i], &record), 0);
    }
    // Both scanners are still open here, and each must answer under its own handle after the other
    // was opened and read.
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handles[0]), 0);
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handles[1]), 0);
}

// Opens, closes and opens the only scanner again. The reset is not observed directly: the test
// checks that the device gets handle 1 again and still answers an ability read and a status
// request after it. That a reset is sent at all is shown by the next test, where refusing it makes
// the second open fail.
TEST_F(UsbDriver, SecondOpenResets)
{
    Plug(WithSerial("ZOD50EMU0001"));
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    ASSERT_EQ(KSTerminateDevice(KS_APPLICATION_ID, &handle), 0);
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    EXPECT_EQ(handle, 1u);
    void* record = nullptr;
    EXPECT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, &handle, &record), 0);
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handle), 0);
}

// A re-open resets the device; a reset the device refuses leaves it in an
// unknown state, and the open says so instead of succeeding.
TEST_F(UsbDriver, FailedResetAtReopenIsReported)
{
    emu::zod::Zod50Options options = WithSerial("ZOD50EMU0001");
    options.faults.failSendType = 0x00FF;  // the reset block
    Plug(options);
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0) << "the first open sends no reset";
    ASSERT_EQ(KSTerminateDevice(KS_APPLICATION_ID, &handle), 0);
    EXPECT_LT(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
}

TEST_F(UsbDriver, DisconnectDuringFirstOpen)
{
    emu::zod::Zod50Options options = WithSerial("GONE");
    // The device drops off after four transfers, too few for an open to complete. Starting the
    // driver must return 0 all the same, and the loss is reported as -2023 by the open.
    options.faults.disconnectAfterTransfers = 4;
    Plug(options);
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), -2023);
    // The device stays enumerated; a later open fails again without a crash.
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), -2023);
    // No open has succeeded, yet asking for the status with this handle must return the same
    // error.
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handle), -2023);
}

TEST_F(UsbDriver, PrinterInterfaceBeforeTheScannerIsSkipped)
{
    emu::zod::Zod50Options options = WithSerial("MFP-LIKE");
    options.printerInterface = true;
    Plug(options);
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    void* record = nullptr;
    // An open alone would not prove the choice of interface. The ability record is built from the
    // scanner's inquiry data, so reading it shows that the commands reached the scanner's
    // endpoints.
    ASSERT_EQ(KSGetDeviceAbility(KS_APPLICATION_ID, &handle, &record), 0);
    EXPECT_STREQ(static_cast<DEVICEABILITY_VER200*>(record)->pPortType, "USB");
}

// A device's only interface is used whatever its class, the printer class
// included; an interface without an interrupt endpoint opens all the same.
// Each opens and answers a command.
TEST_F(UsbDriver, OnlyInterfaceOfPrinterClassOrWithoutInterruptEndpointOpens)
{
    // Class 7 is the USB printer class and 0xFF the vendor-specific one. Each row departs from the
    // usual scanner in one respect, so a failure points to its cause.
    const struct {
        const char* name;
        uint8_t interfaceClass;
        bool interruptEndpoint;
    } cases[] = {{"printer class", 7, true}, {"no interrupt endpoint", 0xFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu::zod::Zod50Options options = WithSerial("ONE-IF");
        options.scannerInterfaceClass = c.interfaceClass;
        options.interruptEndpoint = c.interruptEndpoint;
        Plug(options);
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        DWORD handle = 0;
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
        EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handle), 0);
        // From here the loop repeats TearDown's steps in the same order, because every case needs
        // a bus with only its own device: the open passes no target, and both cases use the same
        // serial.
        EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        for (const Plugged& p : plugged)
            EXPECT_TRUE(p.device->violations().empty()) << p.device->violations().front();
        plugged.clear();
        // Assigning the new simulator directly would construct it while the old one still existed;
        // the reset keeps them from overlapping.
        sim.reset();
        sim = std::make_unique<emu::Simulator>();
    }
}

TEST_F(UsbDriver, NoDeviceNoList)
{
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DEVLIST* list = nullptr;
    // Starts at 3 so that the 0 expected below must have been written by the call. An empty bus is
    // no error for the list, only for the open, which returns -2019.
    DWORD count = 3;
    ASSERT_EQ(KSGetDeviceList(KS_APPLICATION_ID, &list, &count), 0);
    EXPECT_EQ(count, 0u);
    DWORD handle = 0;
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), -2019);
}

TEST_F(UsbDriver, ClaimedUntilTheDriverEnds)
{
    Plug(WithSerial("ZOD50EMU0001"));
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    // Starting the driver already takes hold of libusb, before any device is opened through the
    // interface; ending it must give up every hold.
    EXPECT_GT(LibUsbContextHolders(), 0);
    EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
    EXPECT_EQ(LibUsbContextHolders(), 0);
    // Released: a new driver start finds and opens it again.
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
}

TEST_F(UsbDriver, SerialsAreComparedExactly)
{
    Plug(WithSerial("emu-a"));
    Plug(WithSerial("EMU-A"));
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    // Each record opened its own device; a case-blind match would have
    // opened one device twice and lost the other.
    DEVLIST* list = nullptr;
    DWORD count = 0;
    ASSERT_EQ(KSGetDeviceList(KS_APPLICATION_ID, &list, &count), 0);
    EXPECT_EQ(count, 2u);
    for (DWORD handle = 1; handle <= 2; ++handle) {
        // With no target the incoming handle selects the record, 1 and then 2. The call gets a
        // copy because it can write to the handle, which would disturb the loop counter.
        DWORD h = handle;
        EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &h), 0);
    }
    DWORD second = 2;
    CScannerManagerScannerItem* item = FindDeviceRecord(&second);
    ASSERT_NE(item, nullptr);
    // Goes straight to the second record's I/O object, to show that this record has a working link
    // of its own and is not just counted in the list.
    EXPECT_TRUE(item->pIoObject->IoLockStart());
    EXPECT_TRUE(item->pIoObject->RequestSense(0));
}

// A typed reply whose control ID is not the driver's fails the command, and
// the status the device queued behind it is still read: the next command
// finds the device waiting for it, not for the old status.
TEST_F(UsbDriver, ForeignControlIdInTypedDataKeepsTheLinkInStep)
{
    emu::zod::Zod50Options options = WithSerial("ZOD50EMU0001");
    options.ctrlId = 0x1234;
    Plugged p = Plug(options);
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    // No KSInitializeDevice is needed: starting the driver has already created record 1 with its
    // I/O object.
    DWORD handle = 1;
    CScannerManagerScannerItem* item = FindDeviceRecord(&handle);
    ASSERT_NE(item, nullptr);
    uint8_t record[132] = {};
    EXPECT_FALSE(item->pIoObject->Read(record, sizeof(record), 0x0069));
    EXPECT_EQ(item->pIoObject->GetStatusWord(), -2023);
    uint8_t lamp[5] = {};
    // This read fails for its own foreign control ID, but it also probes the link. Had the first
    // read left its status unread, the device would note that here as a further violation, whereas
    // one per read makes the two expected below.
    EXPECT_FALSE(item->pIoObject->Read(lamp, sizeof(lamp), 0x00A0));
    for (const std::string& v : p.device->violations())
        EXPECT_EQ(v.find("before the previous exchange's status was read"), std::string::npos) << v;
    // Both refusals are the foreign control ID, which the device reports as such.
    EXPECT_EQ(p.device->violations().size(), 2u);
    plugged.pop_back();  // its refusals are this test's point
}

TEST_F(UsbDriver, ButtonReadWithNothingPending)
{
    Plug(WithSerial("ZOD50EMU0001"));
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    CScannerManagerScannerItem* item = FindDeviceRecord(&handle);
    ASSERT_NE(item, nullptr);
    uint8_t report[7];
    // Filled with a value other than 0, so that the seven zeros expected below must come from the
    // call. Nothing pending counts as success with an empty report, not as a failure.
    std::memset(report, 0xEE, sizeof(report));
    EXPECT_TRUE(item->pIoObject->GetButtonStatus(report));
    EXPECT_EQ(std::vector<uint8_t>(report, report + 7), std::vector<uint8_t>(7, 0));
}

}  // namespace
