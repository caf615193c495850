/*
 * Checks how the driver keeps its memory blocks, reads and writes device identifiers, matches
 * devices to the model table and numbers them for callers. The Manager tests put the FakeBus
 * singleton behind the transport table; a device has to be on that bus before a CScannerManager is
 * constructed to get a handle from its enumeration. The blocks of a device list belong to the
 * registry passed in, not to the manager, so a list can outlive the manager that filled it and be
 * refilled by another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_scanner.h"
#include "ks_build_settings.h"
#include "registry/device_description.h"
#include "registry/device_table.h"
#include "registry/jpeg_default_tables.h"
#include "registry/memory_manager.h"
#include "model/model_family.h"
#include "registry/scanner_manager.h"

namespace {

TEST(RecordRegistry, GrowsByTenAndReusesTheFirstFreeSlot)
{
    CLLDMemoryManager registry;
    void* blocks[11];
    for (void*& b : blocks)
        b = registry.NewMem(16);
    // The eleventh block does not fit in ten slots, and growth goes in steps of ten, so the
    // capacity is 20 and not 11.
    EXPECT_EQ(registry.Capacity(), 20u);
    EXPECT_EQ(registry.Used(), 11u);
    registry.DeleteMem(blocks[2]);
    EXPECT_FALSE(registry.Holds(blocks[2]));
    // The heap may return the address just freed, so the test goes by the count, back at 11, and
    // by the new size rather than by comparing pointers.
    void* again = registry.NewMem(32);
    EXPECT_EQ(registry.Used(), 11u);
    EXPECT_EQ(registry.BlockSize(again), 32u);
    // An address the registry does not hold, a block already deleted and a null pointer must all
    // leave the count alone. Of these four calls only the first for again takes effect, so 11
    // becomes 10.
    int foreign = 0;
    registry.DeleteMem(&foreign);
    registry.DeleteMem(again);
    registry.DeleteMem(again);
    registry.DeleteMem(nullptr);
    EXPECT_EQ(registry.Used(), 10u);
    // The rest is released by the destructor (checked by the leak sanitizer).
}

struct IdCase {
    uint32_t link;
    uint16_t vid, pid;
    const char* serial;
    const char* expected;
};

TEST(DeviceDescription, TargetIdentifierForms)
{
    const IdCase cases[] = {
        {KS_LINK_USB, 0x3F10, 0x0150, "SN01", "usb:0x3F10:0x0150:SN01"},
        {KS_LINK_USB, 0x3f10, 0xab, "", "usb:0x3F10:0x00AB"},
        {KS_LINK_VIRTUAL_USB, 0x3F10, 0x0150, "X9", "virtual:0x3F10:0x0150:X9"},
        {0x777, 0, 0, "", "???"},
    };
    for (const IdCase& c : cases) {
        KsDrvDeviceInformation info{};
        info.LinkType = c.link;
        info.InformationBlock.USB.wVID = c.vid;
        info.InformationBlock.USB.wPID = c.pid;
        std::snprintf(info.szSerialNumber, sizeof(info.szSerialNumber), "%s", c.serial);
        CDeviceDescription::FillDeviceName(&info);
        EXPECT_STREQ(info.szDeviceName, c.expected);
    }
    KsDrvDeviceInformation net{};
    net.LinkType = KS_LINK_TCPIP;
    // The address is read from its low byte up: 0x0100007F holds 7F, 00, 00, 01, which is
    // 127.0.0.1.
    net.InformationBlock.TCPIP.dwAddress = 0x0100007F;
    net.InformationBlock.TCPIP.wPort = 3240;
    std::snprintf(net.szVendorName, sizeof(net.szVendorName), "Kestova");
    std::snprintf(net.szModelName, sizeof(net.szModelName), "ZOD50");
    // Fills the serial up to its last byte, which stays zero from the initialisation and ends the
    // text. With so long a serial the name must still end inside its own buffer.
    std::memset(net.szSerialNumber, 'S', sizeof(net.szSerialNumber) - 1);
    CDeviceDescription::FillDeviceName(&net);
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(std::string(net.szDeviceName).rfind("tcpip:127.0.0.1:3240:Kestova:ZOD50:SSS", 0), 0u);
    EXPECT_LT(std::strlen(net.szDeviceName), sizeof(net.szDeviceName));
}

TEST(DeviceDescription, ParsesEveryForm)
{
    // The link word is matched without regard to case, and the numbers follow C notation: 0x3f10
    // is hex, 336 is decimal and equals 0x150. The part after the serial is ignored.
    CDeviceDescription usb("USB:0x3f10:336:serial:extra");
    EXPECT_EQ(usb.LinkType(), uint32_t(KS_LINK_USB));
    EXPECT_EQ(usb.Vid(), 0x3F10);
    EXPECT_EQ(usb.Pid(), 336);
    EXPECT_STREQ(usb.Serial(), "serial");
    // A leading zero means octal, so 010 is 8.
    CDeviceDescription octal("virtual:010:0x20");
    EXPECT_EQ(octal.LinkType(), uint32_t(KS_LINK_VIRTUAL_USB));
    EXPECT_EQ(octal.Vid(), 8);
    // The vendor text is cut to seven characters, which turns VENDORLONGNAME into VENDORL.
    CDeviceDescription scsi("scsi:VENDORLONGNAME:Prod:S1");
    EXPECT_EQ(scsi.LinkType(), uint32_t(KS_LINK_SCSI));
    EXPECT_STREQ(scsi.VendorText(), "VENDORL");
    EXPECT_STREQ(scsi.ProductText(), "Prod");
    CDeviceDescription tcp("tcpip:1.2.3.4:80:Kestova:ZOD50:S2");
    EXPECT_EQ(tcp.LinkType(), uint32_t(KS_LINK_TCPIP));
    EXPECT_STREQ(tcp.VendorText(), "Kestova");
    EXPECT_STREQ(tcp.Serial(), "S2");
    // A dual device has four numbers before its serial, and Pid2 is the fourth.
    CDeviceDescription dual("dualusb:1:2:3:4:S3");
    EXPECT_EQ(dual.Pid2(), 4);
    EXPECT_EQ(CDeviceDescription("floppy:1").LinkType(), uint32_t(KS_LINK_NONE));
    // A thousand separators make a long text of empty fields, which must end as no device.
    std::string longId(1000, ':');
    EXPECT_EQ(CDeviceDescription(longId.c_str()).LinkType(), uint32_t(KS_LINK_NONE));
    char text[64];
    // The short description is written from the parsed numbers, without 0x or the serial. A null
    // buffer gives 0 even when a size is passed with it.
    EXPECT_GT(usb.GetDescriptionString(text, sizeof(text)), 0);
    EXPECT_STREQ(text, "USB 3F10:0150");
    EXPECT_EQ(usb.GetDescriptionString(nullptr, 10), 0);
}

// An identifier that does not fit 16 bits names no device: cut to its low
// bits "usb:0x13F10:0x150" would name 3F10:0150.
TEST(DeviceDescription, IdentifiersBeyondSixteenBitsNameNoDevice)
{
    // Each text breaks the range in its own way: 65536 is one too large, -1 is negative, the
    // twenty nines overflow even 64 bits, and 0x10004 stands in the fourth number of a dual
    // device.
    for (const char* text : {"usb:0x13F10:0x150", "virtual:0x3F10:65536", "usb:-1:0x150", "usb:1:99999999999999999999",
                             "dualusb:1:2:3:0x10004:S"}) {
        const CDeviceDescription parsed(text);
        EXPECT_EQ(parsed.LinkType(), uint32_t(KS_LINK_NONE)) << text;
        // One bad number voids the whole identifier: the valid 0x3F10 in front of 65536 must not
        // remain as the vendor.
        EXPECT_EQ(parsed.Vid(), 0) << text;
        EXPECT_STREQ(parsed.Serial(), "") << text;
    }
    // The largest value of 16 bits is still accepted, in hex and in decimal.
    const CDeviceDescription widest("usb:0xFFFF:65535:S");
    EXPECT_EQ(widest.LinkType(), uint32_t(KS_LINK_USB));
    EXPECT_EQ(widest.Pid(), 0xFFFF);
}

TEST(DeviceTable, MatchesTheModelRow)
{
    KsDrvDeviceInformation info{};
    info.LinkType = KS_LINK_USB;
    info.InformationBlock.USB.wVID = KS_USB_VENDOR_ID;
    info.InformationBlock.USB.wPID = KS_USB_PRODUCT_ZOD50;
    // The row must match by link type and identifiers, whatever serial the device reports.
    std::snprintf(info.szSerialNumber, sizeof(info.szSerialNumber), "anything");
    EXPECT_TRUE(MatchDefaultDeviceArray(&info));
    // A virtual USB link keeps its identifiers in the same USB part of the block and matches the
    // same model.
    info.LinkType = KS_LINK_VIRTUAL_USB;
    EXPECT_TRUE(MatchDefaultDeviceArray(&info));
    info.InformationBlock.USB.wPID = KS_USB_PRODUCT_ZOD50 + 1;
    EXPECT_FALSE(MatchDefaultDeviceArray(&info));
    info.LinkType = KS_LINK_SCSI;
    EXPECT_FALSE(MatchDefaultDeviceArray(&info));
    const CDeviceDescription* rows = DeviceConfigurationArray();
    EXPECT_STREQ(rows[0].Name(), "ZOD50");
    // The row after the only model has no link type, so a walk over the table can stop there.
    EXPECT_EQ(rows[1].LinkType(), uint32_t(KS_LINK_NONE));
    EXPECT_STREQ(rows[1].Name(), "?");
}

TEST(DeviceDescription, SerialOfARowMustMatchExactly)
{
    CDeviceDescription row("usb:0x3F10:0x0150:AbC");
    KsDrvDeviceInformation info{};
    info.LinkType = KS_LINK_USB;
    info.InformationBlock.USB.wVID = 0x3F10;
    info.InformationBlock.USB.wPID = 0x0150;
    // A row's serial is compared with regard to case, unlike the lookup of a handle by name.
    std::snprintf(info.szSerialNumber, sizeof(info.szSerialNumber), "abc");
    EXPECT_FALSE(row.CheckMatch(&info));
    std::snprintf(info.szSerialNumber, sizeof(info.szSerialNumber), "AbC");
    EXPECT_TRUE(row.CheckMatch(&info));
    // A device that reports no serial still matches a row that names one.
    info.szSerialNumber[0] = '\0';
    EXPECT_TRUE(row.CheckMatch(&info));
}

// Puts the fake bus behind the transport table for one test and takes it away afterwards. The bus
// is a singleton that outlives the test, so it is cleared at both ends; devices left on it would
// take handle numbers in the next test.
class Manager : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeBus::Instance().Clear();
        SetTransportTable(FakeBus::Table());
        CScannerManager::SetCtrlID(0x4B53);
    }
    void TearDown() override
    {
        SetTransportTable(nullptr);
        FakeBus::Instance().Clear();
    }
};

TEST_F(Manager, HandlesFollowEnumerationOrder)
{
    FakeBus& bus = FakeBus::Instance();
    bus.Add("A");
    bus.Add("B");
    bus.Add("C");
    CScannerManager manager;
    EXPECT_EQ(manager.ItemCount(), 3u);
    // Numbers start at 1, in the order in which the devices were added to the bus.
    for (uint32_t h = 1; h <= 3; ++h)
        ASSERT_NE(manager.GetTargetScannerItem(h), nullptr);
    EXPECT_EQ(manager.GetTargetScannerItem(4), nullptr);
    EXPECT_STREQ(manager.GetTargetScannerItem(2)->DeviceInformation.szSerialNumber, "B");
    // Enumerating the same bus again must neither renumber the records nor add any: after one
    // removal below, the count is 2.
    manager.RefreshItemList();
    EXPECT_STREQ(manager.GetTargetScannerItem(1)->DeviceInformation.szSerialNumber, "A");
    EXPECT_STREQ(manager.GetTargetScannerItem(3)->DeviceInformation.szSerialNumber, "C");
    EXPECT_TRUE(manager.RemoveFromDeviceHandleMap(2));
    EXPECT_EQ(manager.ItemCount(), 2u);
    EXPECT_EQ(manager.GetTargetScannerItem(2), nullptr);
    // A freed number is given out first, then the next unused one.
    auto* reused = new KsDrvDeviceHandleMapNode();
    auto* next = new KsDrvDeviceHandleMapNode();
    ASSERT_TRUE(manager.AddInDeviceHandleMap(reused));
    ASSERT_TRUE(manager.AddInDeviceHandleMap(next));
    EXPECT_EQ(reused->dwHandle, 2u);
    EXPECT_EQ(next->dwHandle, 4u);
    // These two nodes were given no item, so they are taken out before the manager is destroyed.
    EXPECT_TRUE(manager.RemoveFromDeviceHandleMap(2));
    EXPECT_TRUE(manager.RemoveFromDeviceHandleMap(4));
}

// A number freed by RemoveFromDeviceHandleMap goes to the next device
// added, before any number never given; the record behind it is the new
// device's, and its name finds it.
TEST_F(Manager, AFreedHandleIsReusedFirst)
{
    FakeBus& bus = FakeBus::Instance();
    for (const char* serial : {"A", "B", "C"})
        bus.Add(serial);
    CScannerManager manager;
    ASSERT_TRUE(manager.RemoveFromDeviceHandleMap(2));
    // The enumeration used 1 to 3 and 2 was freed, so the first new device gets 2 and the second
    // gets 4.
    const uint32_t expected[] = {2, 4};
    for (int i = 0; i < 2; ++i) {
        KsDrvDeviceInformation info{};
        std::snprintf(info.szSerialNumber, sizeof(info.szSerialNumber), "NEW%d", i);
        info.InformationBlock.USB.wVID = KS_USB_VENDOR_ID;
        info.InformationBlock.USB.wPID = KS_USB_PRODUCT_ZOD50;
        std::shared_ptr<FakeScanner> scanner = bus.Add(info.szSerialNumber);
        IoObject* io = scanner->MakeIo();
        // AddItem only makes the record. It can be found by number once a node that points to it
        // has entered the handle map, which also fills in dwHandle.
        CScannerManagerScannerItem* item = manager.AddItem(io, new ZOD50(), &info);
        ASSERT_NE(item, nullptr);
        auto* node = new KsDrvDeviceHandleMapNode();
        std::snprintf(node->szName, sizeof(node->szName), "usb:0x3f10:0x0150:NEW%d", i);
        node->pItem = item;
        ASSERT_TRUE(manager.AddInDeviceHandleMap(node));
        EXPECT_EQ(node->dwHandle, expected[i]);
        EXPECT_EQ(manager.GetTargetScannerItem(expected[i]), item);
        uint32_t found = 0;
        EXPECT_TRUE(manager.FindDeviceHandle(node->szName, &found));
        EXPECT_EQ(found, expected[i]);
    }
    // Device C keeps its number through all this, and the two records left plus the two added make
    // four.
    EXPECT_STREQ(manager.GetTargetScannerItem(3)->DeviceInformation.szSerialNumber, "C");
    EXPECT_EQ(manager.ItemCount(), 4u);
}

TEST_F(Manager, LookupIgnoresCase)
{
    FakeBus::Instance().Add("sn-X1");
    CScannerManager manager;
    uint32_t handle = 0;
    EXPECT_TRUE(manager.FindDeviceHandle("usb:0x3f10:0x0150:SN-x1", &handle));
    EXPECT_EQ(handle, 1u);
    // Cleared so that the next check cannot pass on the number left by the lookup before.
    handle = 0;
    EXPECT_TRUE(manager.FindDeviceHandle("", &handle)) << "the empty second name";
    EXPECT_EQ(handle, 1u);
    EXPECT_TRUE(manager.FindDeviceHandle(nullptr, &handle));
    EXPECT_FALSE(manager.FindDeviceHandle("usb:0x3f10:0x0150:other", &handle));
}

TEST_F(Manager, UnmatchedOrUnopenableDevicesGetNoHandle)
{
    FakeBus& bus = FakeBus::Instance();
    bus.Add("other-model", KS_USB_PRODUCT_ZOD50 + 7);
    bus.Add("claimed", KS_USB_PRODUCT_ZOD50, false);
    bus.Add("good");
    CScannerManager manager;
    // Refused devices use up no number: the good one is third on the bus and still gets handle 1.
    EXPECT_EQ(manager.ItemCount(), 1u);
    ASSERT_NE(manager.GetTargetScannerItem(1), nullptr);
    EXPECT_STREQ(manager.GetTargetScannerItem(1)->DeviceInformation.szSerialNumber, "good");
}

TEST_F(Manager, RecordDefaults)
{
    FakeBus::Instance().Add("A");
    CScannerManager manager;
    CScannerManagerScannerItem* item = manager.GetTargetScannerItem(1);
    ASSERT_NE(item, nullptr);
    const uint8_t padding[6] = {220, 220, 220, 220, 0, 0};
    EXPECT_EQ(std::memcmp(item->byPaddingColor, padding, 6), 0);
    EXPECT_DOUBLE_EQ(item->dGreyWeight[1], 0.587);
    EXPECT_EQ(item->byLuminanceQuant[0], 16);
    EXPECT_EQ(item->byLuminanceQuant[63], 99);
    EXPECT_EQ(item->byChrominanceQuant[9], 21);
    // The standard AC table has 162 values, so index 161 is the last of them and the array must be
    // zero from there on.
    EXPECT_EQ(item->LuminanceAC.byValues[161], 0xFA);
    EXPECT_EQ(item->LuminanceAC.byValues[162], 0);
    EXPECT_EQ(item->ChrominanceDC.byCounts[1], 3);
    EXPECT_EQ(item->Background.lMarker[3], -1);
    // A Huffman table says how many codes there are of each length, followed by one value for each
    // code. The two must agree, or the values would be assigned to the wrong codes.
    for (const KsHuffmanSpec* spec : {&KsStdLuminanceDC, &KsStdLuminanceAC, &KsStdChrominanceDC, &KsStdChrominanceAC}) {
        size_t total = 0;
        for (uint8_t c : spec->counts)
            total += c;
        EXPECT_EQ(total, spec->valueCount);
    }
}

TEST_F(Manager, DeviceListNewAndRefill)
{
    FakeBus& bus = FakeBus::Instance();
    bus.Add("A");
    bus.Add("B");
    CLLDMemoryManager registry;
    // A null list asks for a new one; the later calls pass the same list back to have it refilled.
    DEVLIST* list = nullptr;
    uint32_t count = 0;
    {
        CScannerManager manager;
        ASSERT_EQ(manager.GetDeviceInformationArray(&list, &count, &registry), 0);
        ASSERT_EQ(count, 2u);
        DEVLIST_ENTRY* first = list->pFirst;
        EXPECT_EQ(list->Version, 200);
        // The entries lie side by side in one array and are also chained by Next, with null at the
        // end.
        EXPECT_EQ(first->Next, first + 1);
        EXPECT_EQ(first[1].Next, nullptr);
        EXPECT_EQ(first[0].Address, nullptr);
        EXPECT_STREQ(first[0].DeviceName, "usb:0x3F10:0x0150:A");
        EXPECT_STREQ(first[1].SerialNumber, "B");
        EXPECT_STREQ(first[0].Interface, "usb");
        EXPECT_EQ(first[0].VID, uint32_t(KS_USB_VENDOR_ID));
        // Each text has a block of fixed size instead of one cut to its length, so a refill can
        // write a longer name in place.
        EXPECT_EQ(registry.BlockSize(first[0].DeviceName), 256u);
        EXPECT_EQ(registry.BlockSize(first[0].Interface), 10u);
        // Two blocks for the list as a whole and five for each device make 12 for two devices.
        EXPECT_EQ(registry.Used(), 2u + 2u * 5u);
    }
    // The bus keeps one element for each device in each of these three containers, so they have to
    // shrink together. This takes B away.
    bus.scanners.pop_back();
    bus.productIds.pop_back();
    bus.creatable.pop_back();
    CScannerManager fewer;
    const size_t used = registry.Used();
    ASSERT_EQ(fewer.GetDeviceInformationArray(&list, &count, &registry), 0);
    EXPECT_EQ(count, 1u);
    const DEVLIST_ENTRY* only = list->pFirst;
    // The second entry still has its memory, since no block was released; only the cut Next tells
    // a caller where the list ends.
    EXPECT_EQ(only->Next, nullptr);
    EXPECT_EQ(registry.Used(), used) << "a refill takes no block";
    // A chain shorter than the records stops at its end.
    bus.Add("C");
    bus.Add("D");
    CScannerManager more;
    ASSERT_EQ(more.GetDeviceInformationArray(&list, &count, &registry), 0);
    // The bus now has A, C and D, but the refill before cut the chain to one entry, so one device
    // is reported.
    EXPECT_EQ(count, 1u);
}

TEST_F(Manager, EmptyDeviceList)
{
    CLLDMemoryManager registry;
    CScannerManager manager;
    DEVLIST* list = nullptr;
    // Starts at 7 so that a count left untouched is noticed.
    uint32_t count = 7;
    ASSERT_EQ(manager.GetDeviceInformationArray(&list, &count, &registry), 0);
    // Without devices there is still a list to hand back, with a null first entry.
    ASSERT_NE(list, nullptr);
    const DEVLIST_ENTRY* first = list->pFirst;
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace

namespace {

TEST_F(Manager, HandlesRunOutAfter127)
{
    FakeBus& bus = FakeBus::Instance();
    // Three devices more than there are numbers. Serials count from 0 and handles from 1, so
    // handle 127 belongs to S126.
    for (int i = 0; i < 130; ++i)
        bus.Add("S" + std::to_string(i));
    CScannerManager manager;
    EXPECT_EQ(manager.ItemCount(), 127u) << "a device without a handle gets no record";
    EXPECT_NE(manager.GetTargetScannerItem(127), nullptr);
    EXPECT_EQ(manager.GetTargetScannerItem(128), nullptr);
    EXPECT_STREQ(manager.GetTargetScannerItem(127)->DeviceInformation.szSerialNumber, "S126");
}

}  // namespace
