// The pieces of the network link that need no peer: the greeting, the
// header's wire form, the reply checks and the endpoint walk.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "netlink/netlink_greeting.h"
#include "netlink/netlink_reply_check.h"
#include "netlink/tlk_device_file.h"
#include "netlink/usb_endpoint_walk.h"
#include "netlink/usbip_header.h"
#include "scripted_peer.h"

namespace {

// The identity is kept as numbers here, while a greeting carries it as hexadecimal text. The cases
// below write the same two values with and without a 0x prefix, in either letter case and with the
// leading zero dropped.
constexpr uint16_t kVid = 0x3F10;
constexpr uint16_t kPid = 0x0150;

// The default serial lets the table vary the greeting alone. The overlong-serial test passes its
// own, because there both sides of the comparison matter.
NetLinkGreetingStatus Check(const std::string& greeting, const char* serial = "ZOD50EMU0001")
{
    // The size is passed beside the pointer, so the empty greeting arrives as zero bytes and has
    // to be judged by its length.
    return CheckNetLinkGreeting(greeting.data(), greeting.size(), kVid, kPid, serial);
}

TEST(NetLinkGreeting, RefusalsAndIdentities)
{
    // A refusal word counts in any letter case. BUSY may also carry an underscore and more text,
    // but BUSYX and NODEVICES are a mismatch, so a plain prefix test would be wrong. An identity
    // needs all three parts to agree, and a missing or empty serial fails. The row with 13f10
    // guards the narrowing to 16 bits: 0x13F10 cut to its low 16 bits is 0x3F10 and would pass as
    // the right vendor.
    struct Case {
        const char* greeting;
        NetLinkGreetingStatus status;
    } cases[] = {
        {"BUSY", NETLINK_GREETING_BUSY},
        {"busy", NETLINK_GREETING_BUSY},
        {"BUSY_", NETLINK_GREETING_BUSY},
        {"busy_other_host", NETLINK_GREETING_BUSY},
        {"Busy_7", NETLINK_GREETING_BUSY},
        {"BUSYX", NETLINK_GREETING_MISMATCH},
        {"HAVEREALDEVICEPLUGIN", NETLINK_GREETING_REAL_DEVICE},
        {"haveRealDevicePlugin", NETLINK_GREETING_REAL_DEVICE},
        {"NODEVICE", NETLINK_GREETING_NODEVICE},
        {"nodevice", NETLINK_GREETING_NODEVICE},
        {"NODEVICES", NETLINK_GREETING_MISMATCH},
        {"3f10&0150&ZOD50EMU0001", NETLINK_GREETING_PASS},
        {"3F10&150&zod50emu0001", NETLINK_GREETING_PASS},
        {"0x3f10&0x0150&ZOD50EMU0001", NETLINK_GREETING_PASS},
        {"3f10&0151&ZOD50EMU0001", NETLINK_GREETING_MISMATCH},
        {"3f11&0150&ZOD50EMU0001", NETLINK_GREETING_MISMATCH},
        {"13f10&0150&ZOD50EMU0001", NETLINK_GREETING_MISMATCH},
        {"3f10&0150&ZOD50EMU0002", NETLINK_GREETING_MISMATCH},
        {"3f10&0150&", NETLINK_GREETING_MISMATCH},
        {"3f10&0150", NETLINK_GREETING_MISMATCH},
        {"", NETLINK_GREETING_MISMATCH},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Check(c.greeting), c.status) << '"' << c.greeting << '"';
}

TEST(NetLinkGreeting, AnOverlongSerialIsBoundedAndFails)
{
    const std::string longSerial(400, 'Z');
    // Both sides hold the same 400 characters, yet the open must fail, because the greeting is
    // bounded and its shortened serial is no longer equal to the full one.
    EXPECT_EQ(Check("3f10&0150&" + longSerial, longSerial.c_str()), NETLINK_GREETING_MISMATCH);
    // Only the first 126 bytes count: a serial cut there matches its own cut.
    const std::string cut(126 - 10, 'Z');
    // The prefix "3f10&0150&" takes 10 of the 126 bytes, which leaves 116 characters of the serial
    // to compare.
    EXPECT_EQ(Check("3f10&0150&" + longSerial, cut.c_str()), NETLINK_GREETING_PASS);
}

TEST(UsbipHeader, RequestWireFormIsBigEndianWithRawSetup)
{
    usbip_header h;
    // The comparison below covers all 52 bytes, so the fields that are not set must be zero rather
    // than whatever the stack held.
    std::memset(&h, 0, sizeof(h));
    h.command = 1;
    // Four different bytes make a wrong byte order visible, which a small number such as 1 could
    // not do for every position.
    h.seqnum = 0x01020304;
    h.devid = 1;
    h.direction = 1;
    h.ep = 2;
    h.function = 0x0009;
    h.flags = 2;
    // 131072 is 0x00020000, so it must appear on the wire as 0, 2, 0, 0.
    h.length = 131072;
    // The setup packet is already a byte sequence and is copied as it stands. Swapping it like the
    // numeric fields would move the 0x0C away from its seventh place.
    const uint8_t setup[8] = {0x40, 0x04, 0, 0, 0, 0, 0x0C, 0};
    std::memcpy(h.setup, setup, 8);
    uint8_t wire[52];
    ASSERT_TRUE(PackUsbipHeader(h, wire));
    // The rows add up to 20 + 4 + 8 + 12 + 8 = 52 bytes, the size that the wire buffer must have.
    const uint8_t expected[52] = {
        0, 0, 0, 1,  1, 2, 3, 4,  0, 0, 0, 1,  0, 0, 0, 1,  0, 0, 0, 2,  // command .. endpoint
        0, 9,  0, 0,                                                      // function, reserved
        0, 0, 0, 2,  0, 2, 0, 0,                                          // flags, length
        0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,                             // three zero fields
        0x40, 0x04, 0, 0, 0, 0, 0x0C, 0};                                 // setup packet
    EXPECT_EQ(std::memcmp(wire, expected, 52), 0);
    // The peer's own decoder reads the same values.
    nltest::WireHeader seen = nltest::DecodeHeader(wire);
    EXPECT_EQ(seen.seqnum, 0x01020304u);
    EXPECT_EQ(seen.length, 131072u);
    EXPECT_EQ(seen.function, 9);
}

TEST(UsbipHeader, AnUnknownCommandIsReported)
{
    nltest::WireHeader w;
    w.command = 2;
    w.length = 5;
    auto wire = nltest::EncodeHeader(w);
    usbip_header h;
    // The return value is the only sign of a command that is not known, so callers have to test it
    // before they use the header.
    EXPECT_FALSE(UnpackUsbipHeader(wire.data(), &h));
}

TEST(UsbipHeader, IsochronousDescriptorsSwapEachField)
{
    // Two descriptors of 16 bytes, each made of four 32-bit fields. With every byte equal to its
    // offset, the expected values can be read off directly.
    uint8_t d[32];
    for (int i = 0; i < 32; ++i)
        d[i] = uint8_t(i);
    fix_iso_desc_endian(d, 2);
    const uint8_t first[8] = {3, 2, 1, 0, 7, 6, 5, 4};
    EXPECT_EQ(std::memcmp(d, first, 8), 0);
    // The second descriptor must be swapped too: its first field held 16, 17, 18, 19 and now
    // starts with 19. The last field held 28 to 31 and now ends with 28.
    EXPECT_EQ(d[16], 19);
    EXPECT_EQ(d[31], 28);
}

TEST(ReplyCheck, CommandSequenceAndLength)
{
    // Data coming in must have exactly the requested length, so 99, 101 and 0 are refused. For
    // data going out, the reply may give either 0 or the full length, so 0 and 12 pass for a
    // request of 12 while 11 does not. The command must be 3 and the sequence number that of the
    // request in both directions.
    struct Case {
        uint32_t command, seqnum, length;
        uint32_t expectSeq, expectLength;
        bool out;
        bool accepted;
    } cases[] = {
        {3, 7, 100, 7, 100, false, true},  {3, 7, 99, 7, 100, false, false}, {3, 7, 101, 7, 100, false, false},
        {3, 8, 100, 7, 100, false, false}, {1, 7, 100, 7, 100, false, false}, {2, 7, 100, 7, 100, false, false},
        {3, 7, 0, 7, 12, true, true},      {3, 7, 12, 7, 12, true, true},     {3, 7, 11, 7, 12, true, false},
        {3, 7, 0, 7, 3, false, false},
    };
    for (const Case& c : cases) {
        nltest::WireHeader w;
        w.command = c.command;
        w.seqnum = c.seqnum;
        w.length = c.length;
        auto wire = nltest::EncodeHeader(w);
        usbip_header reply;
        EXPECT_EQ(CheckReplyHeader(wire.data(), c.expectSeq, c.expectLength, c.out, &reply), c.accepted)
            << c.command << " " << c.seqnum << " " << c.length;
    }
}

// A configuration descriptor set built from parts.
std::vector<uint8_t> Interface(uint8_t number, uint8_t endpoints, uint8_t cls)
{
    // Offset 4 holds the endpoint count and offset 5 the class, the byte by which the walk tells a
    // printer (7) from a scanner (0xFF).
    return {9, 4, number, 0, endpoints, cls, 0, 0, 0};
}
std::vector<uint8_t> Endpoint(uint8_t address, uint8_t attributes)
{
    // The top bit of the address marks the direction towards the host. Attributes 2 mean bulk and
    // 3 interrupt.
    return {7, 5, address, attributes, 0x00, 0x02, 0};
}
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    // Bytes 2 and 3 hold the total length, which is known only after the parts are appended. They
    // start as zero and are filled in below, low byte first.
    std::vector<uint8_t> all = {9, 2, 0, 0, 2, 1, 0, 0x80, 50};
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    all[2] = uint8_t(all.size());
    all[3] = uint8_t(all.size() >> 8);
    return all;
}

TEST(EndpointWalk, ThePrinterInterfaceIsSkipped)
{
    // The printer interface comes first and has bulk endpoints of its own, so a walk that took the
    // first bulk pair would report 2 and 1 instead of 3 and 4. The results are endpoint numbers
    // without the direction bit: 0x83 becomes 3.
    auto config = Join({Interface(0, 2, 7), Endpoint(0x01, 2), Endpoint(0x82, 2), Interface(1, 3, 0xFF),
                        Endpoint(0x83, 2), Endpoint(0x04, 2), Endpoint(0x85, 3)});
    NetLinkEndpoints e = FindScannerEndpoints(config.data(), config.size());
    EXPECT_EQ(e.bulkIn, 3);
    EXPECT_EQ(e.bulkOut, 4);
    EXPECT_EQ(e.interruptIn, 5);
}

TEST(EndpointWalk, OnlyTheFirstScannerInterfaceCountsAndOtherDescriptorsAreStepped)
{
    // A descriptor of an unrelated type stands between the interface and its endpoints. The walk
    // has to pass it by its length byte, 5, to land on the next one.
    const std::vector<uint8_t> classSpecific = {5, 0x24, 1, 2, 3};
    auto config = Join({Interface(0, 2, 0xFF), classSpecific, Endpoint(0x81, 2), Endpoint(0x02, 2),
                        Endpoint(0x03, 3), Interface(1, 1, 0xFF), Endpoint(0x86, 2)});
    NetLinkEndpoints e = FindScannerEndpoints(config.data(), config.size());
    EXPECT_EQ(e.bulkIn, 1);
    EXPECT_EQ(e.bulkOut, 2);
    EXPECT_EQ(e.interruptIn, 0) << "an interrupt-out endpoint is not the interrupt-in";
}

TEST(EndpointWalk, BrokenOrTruncatedSetsStayInsideTheData)
{
    auto printerOnly = Join({Interface(0, 2, 7), Endpoint(0x81, 2), Endpoint(0x02, 2)});
    NetLinkEndpoints e = FindScannerEndpoints(printerOnly.data(), printerOnly.size());
    EXPECT_EQ(e.bulkIn + e.bulkOut + e.interruptIn, 0);

    auto config = Join({Interface(0, 2, 0xFF), Endpoint(0x81, 2), Endpoint(0x02, 2)});
    // The set is 32 bytes long, and its header goes on claiming 32 after each cut. The walk must
    // therefore stop at the size it is given, not at the total length in the data. Depending on
    // the cut, the bulk-in endpoint is found as 1 or stays 0.
    for (size_t cut = 0; cut < config.size(); ++cut) {
        std::vector<uint8_t> part(config.begin(), config.begin() + long(cut));
        e = FindScannerEndpoints(part.data(), part.size());
        EXPECT_LE(e.bulkIn, 1);
    }
    // The descriptor after the 9-byte header has length 0. A walk that advances by the length byte
    // alone would stay on it for ever.
    std::vector<uint8_t> zeroLength = {9, 2, 20, 0, 1, 1, 0, 0x80, 50, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    e = FindScannerEndpoints(zeroLength.data(), zeroLength.size());
    EXPECT_EQ(e.bulkIn + e.bulkOut + e.interruptIn, 0);
    // The interface promises 200 endpoints and none follows, so the count cannot be used as a loop
    // bound without checking the remaining bytes.
    auto huge = Join({Interface(0, 200, 0xFF)});
    huge.push_back(200);  // a descriptor claiming more than is there
    huge.push_back(5);
    e = FindScannerEndpoints(huge.data(), huge.size());
    EXPECT_EQ(e.bulkIn + e.bulkOut + e.interruptIn, 0);
}

}  // namespace

// DeviceType is optional and only 1 counts: a value that is no whole decimal
// number in int's range is taken as absent, and the file stays usable. Read
// with atoi, "4294967297" wrapped to 1 and "1x" was 1.
TEST(TlkDeviceFile, DeviceTypeIsAWholeNumberOrAbsent)
{
    // The largest int, 2147483647, must survive, while larger numbers become 0. An absent type and
    // a real "0" give the same result, so callers cannot tell them apart.
    const struct {
        const char* value;
        int expected;
    } cases[] = {{"1", 1},           {"0", 0},          {"2", 2},   {"-3", -3}, {"2147483647", 2147483647},
                 {"4294967297", 0}, {"99999999999999999999", 0}, {"1x", 0},  {"", 0},    {"x1", 0}};
    for (const auto& c : cases) {
        const std::string text = std::string("{\"VendorName\":\"K\",\"ProductName\":\"ZOD50\",\"SerialNo\":\"S\","
                                             "\"VID\":\"3F10\",\"PID\":\"0150\",\"IpAddr\":\"127.0.0.1\","
                                             "\"ScSiPort\":\"3240\",\"DeviceType\":\"") +
                                 c.value + "\"}";
        TlkDeviceFile file;
        ASSERT_TRUE(ParseTlkDeviceText(text, &file)) << c.value;
        EXPECT_EQ(file.iDeviceType, c.expected) << c.value;
        // The port is checked in every case to show that a refused DeviceType leaves the other
        // keys intact.
        EXPECT_EQ(file.wPort, 3240) << c.value;
    }
}
