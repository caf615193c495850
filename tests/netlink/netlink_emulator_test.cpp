// The network-link transport against the emulated scanner's network front
// on 127.0.0.1: discovery from TLK.json, opening, inquiry, the
// non-volatile record, the service's refusals, and the driver's interface
// with the network link as its only transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "netlink/ctkio_directlink.h"
#include "fronts/netlink_peer.h"
#include "netlink_test_support.h"
#include "registry/scanner_manager.h"
#include "fronts/tlk_json_writer.h"
#include "transport/io_objects.h"

using namespace nltest;

namespace {

constexpr const char* kEmuSerial = "ZOD50EMU0001";

// The device answers with its profile behind the control ID.
void ExpectInquiry(const std::vector<uint8_t>& got, const std::vector<uint8_t>& profile)
{
    // The size check comes first because the lines below index both buffers. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), profile.size());
    EXPECT_EQ(got[0], kCtrlId >> 8);
    EXPECT_EQ(got[1], kCtrlId & 0xFF);
    // The profile's own first two bytes are left out, since the reply carries the control ID
    // there, high byte first.
    EXPECT_TRUE(std::equal(got.begin() + 2, got.end(), profile.begin() + 2));
}

class NetLinkEmulated : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver compares typed replies with this ID, so it has to equal the one the emulated
        // device uses; the test with a foreign ID shows the refusal.
        CScannerManager::SetCtrlID(kCtrlId);
        device = std::make_shared<emu::zod::ScannerDevice>(emu::zod::Zod50Options{});
        peer = std::make_unique<emu::NetlinkPeer>(device);
        ASSERT_TRUE(peer->start());
        // The file leads discovery to the peer, so the peer has to be running first. It goes into
        // the private HOME, never the user's.
        ASSERT_TRUE(peer->writeTlkJson(home.Path()));
    }
    void TearDown() override
    {
        // The peer stops before the device's notes are read, so nothing is added meanwhile. Each
        // note becomes a failure, which makes every test of this fixture a protocol check too.
        peer->stop();
        for (const std::string& v : device->violations())
            ADD_FAILURE() << "device saw: " << v;
    }
    // The copy in out is what tests pass to Create, since the array itself is already released on
    // return.
    uint32_t List(KsDrvDeviceInformation* out = nullptr)
    {
        KsDrvDeviceInformation* list = nullptr;
        uint32_t count = 0;
        CTKIO_DIRECTLINK::GetDeviceList(&list, &count);
        if (count > 0 && out != nullptr)
            *out = list[0];
        if (count > 0)
            delete[] list;
        return count;
    }
    TestHome home;
    std::shared_ptr<emu::zod::ScannerDevice> device;
    std::unique_ptr<emu::NetlinkPeer> peer;
};

TEST_F(NetLinkEmulated, DiscoverOpenInquireAndReadTheRecord)
{
    KsDrvDeviceInformation r;
    ASSERT_EQ(List(&r), 1u);
    EXPECT_STREQ(r.szSerialNumber, kEmuSerial);
    EXPECT_EQ(r.InformationBlock.USB.wVID, KS_USB_VENDOR_ID);
    EXPECT_EQ(r.InformationBlock.USB.wPID, KS_USB_PRODUCT_ZOD50);
    EXPECT_NE(r.byBulkInEndpoint, 0);
    EXPECT_NE(r.byBulkOutEndpoint, 0);
    EXPECT_EQ(r.dwBulkMaxTransferSize, 131072u);

    std::unique_ptr<IoObject> io(CTKIO_DIRECTLINK::Create(&r));
    ASSERT_NE(io, nullptr);
    EXPECT_STREQ(io->GetPortType(), "Unknown");
    const std::vector<uint8_t> inquiry = device->inquiryData();
    std::vector<uint8_t> got(inquiry.size());
    uint8_t table[KS_EAT_MAX_SIZE] = {};
    ASSERT_TRUE(io->Inquiry(got.data(), uint32_t(got.size()), table, sizeof(table)));
    ExpectInquiry(got, inquiry);

    uint8_t head[5] = {};
    // The first five bytes are enough to learn the record's size, and the whole record is read
    // afterwards.
    ASSERT_TRUE(io->Read(head, 5, 0x0069));
    EXPECT_EQ(head[0], kCtrlId >> 8);
    EXPECT_EQ(head[1], kCtrlId & 0xFF);
    const std::vector<uint8_t> stored = device->nvmRecord();
    // A 2 in the third byte means that the length follows in two bytes, high byte first, so 2, 1,
    // 0 would be 256. Otherwise the fourth byte alone is the length.
    const uint32_t size = head[2] == 2 ? uint32_t((head[3] << 8) | head[4]) : head[3];
    ASSERT_EQ(size, stored.size());
    std::vector<uint8_t> record(size);
    // This second command starts at the beginning of the record again and does not continue after
    // the five bytes, so the buffer takes the full size, header included.
    ASSERT_TRUE(io->Read(record.data(), size, 0x0069));
    EXPECT_TRUE(std::equal(record.begin() + 2, record.end(), stored.begin() + 2));
    const std::string serial(kEmuSerial);
    EXPECT_NE(std::search(record.begin(), record.end(), serial.begin(), serial.end()), record.end())
        << "the record carries the serial";
    // The link is closed before the connections are counted.
    io.reset();
    EXPECT_EQ(peer->connectionsServed(), 2u) << "one for discovery, one for the open device";
}

// A typed reply with a foreign control ID fails the command (-2023); the
// status behind it is read, so the link stays in step and stays up.
TEST_F(NetLinkEmulated, ForeignControlIdInTypedDataKeepsTheLinkInStep)
{
    // A second device is used because the violations provoked here would fail the test in TearDown
    // if the fixture's own device noted them.
    emu::zod::Zod50Options options;
    options.ctrlId = 0x1234;
    auto foreign = std::make_shared<emu::zod::ScannerDevice>(options);
    emu::NetlinkPeer foreignPeer(foreign);
    ASSERT_TRUE(foreignPeer.start());
    // This overwrites the fixture's TLK.json in the same HOME, so discovery now reaches the
    // foreign peer.
    ASSERT_TRUE(foreignPeer.writeTlkJson(home.Path()));
    KsDrvDeviceInformation r;
    ASSERT_EQ(List(&r), 1u);
    std::unique_ptr<IoObject> io(CTKIO_DIRECTLINK::Create(&r));
    ASSERT_NE(io, nullptr);
    uint8_t record[132] = {};
    EXPECT_FALSE(io->Read(record, sizeof(record), 0x0069));
    EXPECT_EQ(io->GetStatusWord(), -2023);
    uint8_t lamp[5] = {};
    // A second command on the same link is the real proof. Had the status of the first been left
    // unread, the device would note that this command came before it was read.
    EXPECT_FALSE(io->Read(lamp, sizeof(lamp), 0x00A0));
    io.reset();
    foreignPeer.stop();
    const std::vector<std::string> seen = foreign->violations();
    for (const std::string& v : seen)
        EXPECT_EQ(v.find("before the previous exchange's status was read"), std::string::npos) << v;
    // One note for each of the two reads, 0x0069 and 0x00A0. A third would mean that the link had
    // lost step.
    EXPECT_EQ(seen.size(), 2u) << "both commands refused for their control ID only";
    EXPECT_EQ(foreignPeer.connectionsServed(), 2u) << "discovery and one link: the mismatch does not drop it";
}

TEST_F(NetLinkEmulated, ABulkInPieceSizeOf64KiBStillDeliversEverything)
{
    peer->setDeviceType(1);
    // SetUp has already written a file with the former device type, so it must be written again
    // for the change to reach discovery.
    ASSERT_TRUE(peer->writeTlkJson(home.Path()));
    KsDrvDeviceInformation r;
    ASSERT_EQ(List(&r), 1u);
    EXPECT_EQ(r.dwBulkMaxTransferSize, 65536u);
    std::unique_ptr<IoObject> io(CTKIO_DIRECTLINK::Create(&r));
    ASSERT_NE(io, nullptr);
    const std::vector<uint8_t> inquiry = device->inquiryData();
    std::vector<uint8_t> got(inquiry.size());
    // The table is optional: a null pointer with size 0 still gives the full inquiry data.
    ASSERT_TRUE(io->Inquiry(got.data(), uint32_t(got.size()), nullptr, 0));
    ExpectInquiry(got, inquiry);
}

TEST_F(NetLinkEmulated, RefusingGreetingsGiveNoDevice)
{
    // The list mixes exact words, longer forms, lower case and an identity whose serial ends in 2
    // instead of 1. None of them may be taken for the expected device.
    const std::string greetings[] = {"BUSY", "BUSY_OTHER", "busy_", "HAVEREALDEVICEPLUGIN", "NODEVICE",
                                     "3f10&0150&ZOD50EMU0002", "BUSYX"};
    for (const std::string& g : greetings) {
        peer->setGreeting(g);
        EXPECT_EQ(List(), 0u) << g;
    }
    peer->setGreeting("");
    // Peer and file are otherwise unchanged, so a listing now shows that the greetings alone
    // caused the refusals.
    EXPECT_EQ(List(), 1u) << "the identity greeting again";
}

TEST_F(NetLinkEmulated, TheFileSerialMatchesTheGreetingInAnyLetterCase)
{
    emu::TlkDescription d;
    d.vendorName = "Kestova";
    d.productName = "ZOD50";
    // The peer keeps greeting with its own spelling. The record must carry the file's lower-case
    // form, so the comparison ignores case but the greeting does not replace the serial.
    d.serial = "zod50emu0001";
    d.vid = KS_USB_VENDOR_ID;
    d.pid = KS_USB_PRODUCT_ZOD50;
    d.port = peer->port();
    ASSERT_TRUE(emu::writeTlkJsonFile(home.Path(), d));
    KsDrvDeviceInformation r;
    ASSERT_EQ(List(&r), 1u);
    EXPECT_STREQ(r.szSerialNumber, "zod50emu0001");
}

// The driver's own enumeration, with the network link as the only row.
class NetLinkDriver : public NetLinkEmulated {
protected:
    void SetUp() override
    {
        NetLinkEmulated::SetUp();
        // The table has to be in place before a test initialises the driver, as the enumeration
        // goes through it.
        SetTransportTable(kTable);
    }
    void TearDown() override
    {
        // The order matters: the driver ends while its table and the peer still exist, then the
        // table is withdrawn, and only then does the base class stop the peer.
        EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        SetTransportTable(nullptr);
        NetLinkEmulated::TearDown();
    }
    static const IoObjectsRow kTable[];
};

// Only a pointer is handed over, without a count, so the row of null pointers marks the end and
// must stay last.
const IoObjectsRow NetLinkDriver::kTable[] = {
    {CTKIO_DIRECTLINK::GetDeviceList, CTKIO_DIRECTLINK::Create},
    {nullptr, nullptr},
};

TEST_F(NetLinkDriver, TheNetworkScannerIsListedAndOpens)
{
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DEVLIST* list = nullptr;
    DWORD count = 0;
    ASSERT_EQ(KSGetDeviceList(KS_APPLICATION_ID, &list, &count), 0);
    ASSERT_EQ(count, 1u);
    // The entry lies in the list that KSMemFree releases below, so it is not to be used after that
    // call.
    DEVLIST_ENTRY* entry = list->pFirst;
    EXPECT_STREQ(entry->SerialNumber, kEmuSerial);
    EXPECT_EQ(entry->VID, uint32_t(KS_USB_VENDOR_ID));
    EXPECT_EQ(entry->PID, uint32_t(KS_USB_PRODUCT_ZOD50));
    EXPECT_EQ(KSMemFree(KS_APPLICATION_ID, list), 0);
    DWORD handle = 0;
    // No entry is named here, and the list is already gone. The driver has to choose by itself,
    // and the only scanner it can reach is the emulated one.
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    EXPECT_EQ(KSDeviceStatus(KS_APPLICATION_ID, &handle), 0);
    // The device is closed before TearDown terminates the driver.
    EXPECT_EQ(KSTerminateDevice(KS_APPLICATION_ID, &handle), 0);
}

}  // namespace
