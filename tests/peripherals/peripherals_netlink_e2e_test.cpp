// The accessory calls over the network link: the driver's only transport is
// the network-link one, reaching the emulated ZOD50 through its TCP peer on
// 127.0.0.1 as TLK.json in a private home names it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imprinter/imprinter_clock.h"
#include "imprinter/imprinter_lifetime.h"
#include "interface/driver_state.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "ksapi_peripherals.h"
#include "netlink/ctkio_directlink.h"
#include "fronts/netlink_peer.h"
#include "zod50/protocol_trace.h"
#include "registry/scanner_item.h"
#include "transport/io_objects.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The null row ends the table. With no USB row the driver can reach the device over the network
// link alone.
const IoObjectsRow kNetworkOnly[] = {
    {CTKIO_DIRECTLINK::GetDeviceList, CTKIO_DIRECTLINK::Create},
    {nullptr, nullptr},
};

time_t FixedClock()
{
    return 1766156645;  // 2025-12-20 00:04:05 in JST
}

// Gives the driver a home directory of its own with a TLK.json, a transport table of one entry and
// a peer that serves the emulated device. The home directory and the table are state of the whole
// process, so TearDown puts both back.
class NetlinkPeripherals : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/ks-periph-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        // Copied into a string before setenv runs, as the pointer from getenv need not stay valid
        // after the variable changes.
        const char* old = std::getenv("HOME");
        hadHome = old != nullptr;
        if (hadHome)
            oldHome = old;
        setenv("HOME", home.c_str(), 1);
        // Set before the driver is initialized in Open, so that the device search uses this table.
        SetTransportTable(kNetworkOnly);
    }
    void TearDown() override
    {
        // The device and the driver are closed while the peer still answers and the table is still
        // in place. The peer stops only after that, and the violations are read last. The checks
        // for null cover a test that ended before Open had built everything.
        if (handle != 0)
            KSTerminateDevice(KS_APPLICATION_ID, &handle);
        KSTerminateDriver(KS_APPLICATION_ID);
        SetTransportTable(nullptr);
        SetImprinterClock(nullptr);
        if (peer)
            peer->stop();
        if (device)
            for (const std::string& v : device->violations())
                ADD_FAILURE() << "device saw: " << v;
        // A variable that was not set before is removed again; an empty value would not be the
        // same state.
        if (hadHome)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        std::string command = "rm -rf '" + home + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    void Open(emu::zod::Zod50Options options)
    {
        device = std::make_shared<emu::zod::ScannerDevice>(options);
        trace = std::make_shared<emu::ProtocolTrace>();
        device->setTrace(trace);
        peer = std::make_unique<emu::NetlinkPeer>(device);
        ASSERT_TRUE(peer->start());
        // The file must be in the home directory before the driver starts, since it is how the
        // driver finds the peer.
        ASSERT_TRUE(peer->writeTlkJson(home));
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
        item = FindDeviceRecord(&handle);
        ASSERT_NE(item, nullptr);
        trace->clear();
    }

    std::string home, oldHome;
    bool hadHome = false;
    std::shared_ptr<emu::zod::ScannerDevice> device;
    std::shared_ptr<emu::ProtocolTrace> trace;
    std::unique_ptr<emu::NetlinkPeer> peer;
    DWORD handle = 0;
    CScannerManagerScannerItem* item = nullptr;
};

TEST_F(NetlinkPeripherals, InterruptModeButtonsComeAsABareBulkRead)
{
    emu::zod::Zod50Options o;
    // Clears the bulk button bit in the device's inquiry data, which switches the button call to
    // its other path.
    o.inquiryPatches.push_back({125, {0x84}});
    Open(o);
    device->pressButton(5, 3);
    READBUTTONINDEX_VER200 r;
    // The fill value makes the check of ReportByte8 meaningful: it is 0 only because the report's
    // eighth byte was written there.
    std::memset(&r, 0xEE, sizeof(r));
    void* record = &r;
    ASSERT_EQ(KSReadPushButton(KS_APPLICATION_ID, &handle, &record), 0);
    EXPECT_EQ(r.Version, 200);
    EXPECT_EQ(r.Size, 20);
    EXPECT_EQ(r.PressState, 1);
    EXPECT_EQ(r.ButtonIndex[0], 5);
    EXPECT_EQ(r.FuncNum, 3);
    EXPECT_EQ(r.ReportByte8, 0) << "the network link reports eight bytes";
    EXPECT_TRUE(trace->entries().empty()) << "no command block on this path";
}

TEST_F(NetlinkPeripherals, BulkButtonsShadingAndUltrasonic)
{
    Open(emu::zod::Zod50Options{});
    device->pressButton(2, 1);
    void* record = nullptr;
    ASSERT_EQ(KSReadPushButton(KS_APPLICATION_ID, &handle, &record), 0);
    EXPECT_EQ(static_cast<READBUTTONINDEX_VER200*>(record)->ButtonIndex[0], 2);
    RAWDATACONTROL_VER200 control = {};
    control.Version = 200;
    // Data begins at record offset 2, so index 18 is the sensor byte at offset 20. The value 3
    // triples the device's word 0x1000 in the line size checked below.
    control.Data[18] = 3;
    ASSERT_EQ(KSSendRawDataControl(KS_APPLICATION_ID, &handle, &control), 0);
    ASSERT_EQ(KSShadingCalibration(KS_APPLICATION_ID, &handle, 2), 0);
    FLASHRAMINFO_VER200 info = {};
    ASSERT_EQ(KSReadFlashRAMInfo(KS_APPLICATION_ID, &handle, &info), 0);
    EXPECT_EQ(+info.LineSize, 0x1000u * 3);
    Bytes sonic(40, 0xEE);
    ASSERT_EQ(KSReadUltraSonicRawData(KS_APPLICATION_ID, &handle, sonic.data(), 40), 0);
    // 39 x 7 is 273, of which a byte keeps 17.
    EXPECT_EQ(sonic[39], uint8_t(39 * 7));
}

TEST_F(NetlinkPeripherals, ImprinterProbedAndConfigured)
{
    // As over USB, the functions must be registered before Open, where the probe takes place.
    RegisterImprinterFunctions();
    SetImprinterClock(FixedClock);
    emu::zod::Zod50Options o;
    o.imprinter = true;
    Open(o);
    ASSERT_NE(item->pImprinter, nullptr);
    ImprinterParameter p = {};
    p.EnableCounter = 1;
    p.dwCounterStartValue = 7;
    ASSERT_EQ(KSSetImprinterParameter(KS_APPLICATION_ID, &handle, &p, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(device->storedSend(0x0207), (Bytes{0, 0, 1, 0, 0, 0, 14, 0x07, 0xE9, 12, 20, 0, 4, 5}));
    // The bytes are the same as over USB, so the blocks do not depend on the transport.
    EXPECT_EQ(device->storedSend(0x0203), (Bytes{0, 0, 1, 0, 0, 0, 1, 0x06}));
    Bytes parameters = device->storedSend(0x0202);
    ASSERT_EQ(parameters.size(), 39u);
    // The start value fills bytes 7 to 10 with the high byte first, so a 7 ends up in byte 10.
    EXPECT_EQ(parameters[10], 7);
}

}  // namespace
