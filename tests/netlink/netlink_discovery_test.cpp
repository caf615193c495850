// Discovery through TLK.json in a private HOME: the file's keys and their
// faults, and the descriptor exchange with a scripted service.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "netlink/ctkio_directlink.h"
#include "netlink_test_support.h"
#include "scripted_peer.h"

using namespace nltest;

namespace {

// A ZOD50-like configuration: a printer interface first, then the scanner's.
std::vector<uint8_t> Configuration()
{
    // The printer's endpoints are 0x01 and 0x82, the scanner's 0x83, 0x04 and 0x85. Bit 7 of an
    // address marks the IN direction and the low four bits are the number, so a search that stops
    // at the first interface would give 1 and 2 instead of 3, 4 and 5.
    std::vector<uint8_t> c = {9, 2, 0, 0, 2, 1, 0, 0x80, 50,
                              9, 4, 0, 0, 2, 7, 1, 2, 0,  7, 5, 0x01, 2, 0, 2, 0,  7, 5, 0x82, 2, 0, 2, 0,
                              9, 4, 1, 0, 3, 0xFF, 0, 0, 0,  7, 5, 0x83, 2, 0, 2, 0,  7, 5, 0x04, 2, 0, 2, 0,
                              7, 5, 0x85, 3, 8, 0, 10};
    // Bytes 2 and 3 hold the total length, low byte first, here 62. Only the low byte is filled
    // in, so the list must stay below 256 bytes.
    c[2] = uint8_t(c.size());
    return c;
}

std::vector<uint8_t> DeviceDescriptor()
{
    // Vendor and product ID are stored low byte first: 0x10, 0x3F is 0x3F10 and 0x50, 0x01 is
    // 0x0150.
    return {18, 1, 0, 2, 0, 0, 0, 64, 0x10, 0x3F, 0x50, 0x01, 0, 1, 1, 2, 3, 1};
}

// The peer's script fills this through a pointer, so it must be declared before the peer to
// outlive it, and read only after Join.
struct Served {
    std::vector<WireHeader> requests;
};

// Answers the three descriptor requests; `lengthFault` (1-3) gives that
// reply a length one short.
ScriptedPeer::Script DescriptorService(Served* served, int lengthFault = 0)
{
    return [served, lengthFault](PeerConnection& c) {
        c.SendText(IdentityGreeting(kVid, kPid, kSerial));
        const std::vector<uint8_t> config = Configuration();
        for (int i = 1; i <= 3; ++i) {
            WireHeader h;
            if (!c.ReadRequest(&h))
                return;
            served->requests.push_back(h);
            // Byte 3 of the setup packet is the descriptor type, 1 for the device and 2 for the
            // configuration.
            std::vector<uint8_t> reply = h.setup[3] == 1 ? DeviceDescriptor() : config;
            // A device may send no more than was asked for, so the 9-byte request gets just the
            // head of the configuration.
            reply.resize(h.length);
            // The announced length and the bytes sent shrink together. The reply is therefore
            // complete in itself and only shorter than the request, which tests the length check
            // and not a timeout.
            const uint32_t length = lengthFault == i ? h.length - 1 : h.length;
            if (!c.Reply(h.seqnum, length, reply.data(), length))
                return;
        }
        c.WaitForClose();
    };
}

class NetLinkDiscovery : public ::testing::Test {
protected:
    void SetUp() override { SetNetLinkTimings(QuickTimings()); }
    // The timings are set outside the fixture and would carry over into later tests.
    void TearDown() override { SetNetLinkTimings(NetLinkTimings()); }

    // The caller owns the array, so the first record is copied out before the release. With a
    // count of 0 the pointer must have stayed null.
    uint32_t List(KsDrvDeviceInformation* out = nullptr)
    {
        KsDrvDeviceInformation* list = nullptr;
        uint32_t count = 0;
        CTKIO_DIRECTLINK::GetDeviceList(&list, &count);
        if (count > 0 && out != nullptr)
            *out = list[0];
        if (count > 0)
            delete[] list;
        else
            EXPECT_EQ(list, nullptr);
        return count;
    }
    TestHome home;
};

TEST_F(NetLinkDiscovery, TheServiceDescribesTheDevice)
{
    struct Case {
        int deviceType;
        uint32_t pieceSize;
    } cases[] = {{-1, 131072}, {1, 65536}, {0, 131072}, {2, 131072}};
    // Only device type 1 halves the piece size to 64 KiB; the other values leave it at 128 KiB.
    for (const Case& k : cases) {
        Served served;
        ScriptedPeer peer({DescriptorService(&served)});
        home.WriteTlkJson(TlkJson(peer.Port(), kSerial, k.deviceType));
        KsDrvDeviceInformation r;
        ASSERT_EQ(List(&r), 1u) << k.deviceType;
        // The script has ended after this, so its list of requests can be read.
        peer.Join();
        EXPECT_EQ(r.LinkType, uint32_t(KS_LINK_VIRTUAL_USB));
        EXPECT_EQ(r.InformationBlock.USB.wVID, kVid);
        EXPECT_EQ(r.InformationBlock.USB.wPID, kPid);
        EXPECT_STREQ(r.szVendorName, "Kestova");
        EXPECT_STREQ(r.szModelName, "ZOD50");
        EXPECT_STREQ(r.szSerialNumber, kSerial);
        EXPECT_STREQ(r.szLinkAddress, "127.0.0.1");
        EXPECT_STREQ(r.szDeviceName, "");
        EXPECT_EQ(r.wLinkPort, peer.Port());
        EXPECT_EQ(r.byBulkInEndpoint, 3);
        EXPECT_EQ(r.byBulkOutEndpoint, 4);
        EXPECT_EQ(r.byInterruptInEndpoint, 5);
        EXPECT_EQ(r.dwBulkMaxTransferSize, k.pieceSize) << k.deviceType;

        ASSERT_EQ(served.requests.size(), 3u);
        const uint16_t total = uint16_t(Configuration().size());
        // Each setup asks for a descriptor (0x80, 6), with the type in byte 3 and the length in
        // byte 6. The third length, 62, is known to the client only from the 9 bytes of the second
        // reply.
        const std::array<uint8_t, 8> setups[3] = {
            {0x80, 6, 0, 1, 0, 0, 18, 0}, {0x80, 6, 0, 2, 0, 0, 9, 0}, {0x80, 6, 0, 2, 0, 0, uint8_t(total), 0}};
        const uint32_t lengths[3] = {18, 9, total};
        for (int i = 0; i < 3; ++i) {
            const WireHeader& h = served.requests[size_t(i)];
            // Numbering starts at 1 on every connection, since each case here opens a new one.
            EXPECT_EQ(h.seqnum, uint32_t(i + 1));
            EXPECT_EQ(h.function, 0x0B);
            EXPECT_EQ(h.direction, 1u);
            EXPECT_EQ(h.ep, 0u);
            EXPECT_EQ(h.flags, 2u);
            EXPECT_EQ(h.length, lengths[i]);
            EXPECT_EQ(h.setup, setups[i]) << i;
        }
    }
}

TEST_F(NetLinkDiscovery, AReplyOfTheWrongLengthGivesNoDevice)
{
    for (int fault = 1; fault <= 3; ++fault) {
        Served served;
        ScriptedPeer peer({DescriptorService(&served, fault)});
        home.WriteTlkJson(TlkJson(peer.Port()));
        EXPECT_EQ(List(), 0u) << fault;
        peer.Join();
    }
}

TEST_F(NetLinkDiscovery, ValuesOnSeveralLinesParseAsOnOne)
{
    Served served;
    ScriptedPeer peer({DescriptorService(&served)});
    std::string oneLine = TlkJson(peer.Port());
    for (char& c : oneLine)
        if (c == '\n')
            c = ' ';
    home.WriteTlkJson(oneLine);
    EXPECT_EQ(List(), 1u);
    peer.Join();
}

TEST_F(NetLinkDiscovery, FaultsOfTheFileGiveNoDeviceAndNoConnection)
{
    // This peer has no script. It only lends its port, so that a connection attempted despite a
    // faulty file would be seen at the end.
    ScriptedPeer peer({});
    const std::string good = TlkJson(peer.Port());
    // Changes the first match only. A pattern that TlkJson no longer contains is reported here,
    // and text.replace then throws, so the patterns must follow its exact spelling.
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Some faults are ones of range: 0x13F10 needs more than 16 bits, and a 9 before a port of
    // four or five digits gives at least 90000, beyond 65535.
    const std::string cases[] = {
        "",
        "not json",
        replace("{", "[") ,
        replace(" \"VendorName\" : \"Kestova\",\n", ""),
        replace(" \"SerialNo\" : \"SER1\",\n", ""),
        replace("\"VendorName\" : \"Kestova\"", "\"VendorName\" : \"" + std::string(64, 'V') + "\""),
        replace("\"SerialNo\" : \"SER1\"", "\"SerialNo\" : \"" + std::string(128, 'S') + "\""),
        replace("\"IpAddr\" : \"127.0.0.1\"", "\"IpAddr\" : \"127.000.000.001\""),
        replace("\"0x3F10\"", "\"xyz\""),
        replace("\"0x3F10\"", "\"0x13F10\""),
        replace("\"0150\"", "\"-150\""),
        replace("\"ScSiPort\" : \"", "\"ScSiPort\" : \"9"),
        replace("\"ScSiPort\" : \"", "\"ScSiPort\" : \"x"),
        replace(" \"VID\"", "\t\"VID\""),
        replace(" \"VID\"", "\r\"VID\""),
    };
    // A frontend may be writing an image to standard output meanwhile.
    testing::internal::CaptureStdout();
    for (const std::string& text : cases) {
        home.WriteTlkJson(text);
        EXPECT_EQ(List(), 0u) << text;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    home.RemoveTlkJson();
    EXPECT_EQ(List(), 0u) << "no file";
    unsetenv("HOME");
    EXPECT_EQ(List(), 0u) << "no HOME";
    // HOME belongs to the whole process, so it must point to the test's directory again.
    setenv("HOME", home.Path().c_str(), 1);
    peer.Join();
    // One check covers all the listings above, because an attempt by any of them would still be
    // waiting.
    EXPECT_FALSE(peer.ConnectionPending());
}

TEST_F(NetLinkDiscovery, ARefusingServiceGivesNoDevice)
{
    // The last greeting has the right vendor and product but serial SER2, where the file says
    // SER1.
    for (const char* greeting : {"BUSY", "BUSY_1", "NODEVICE", "HAVEREALDEVICEPLUGIN", "3f10&0150&SER2"}) {
        ScriptedPeer peer({[&](PeerConnection& c) {
            c.SendText(greeting);
            c.WaitForClose();
        }});
        home.WriteTlkJson(TlkJson(peer.Port()));
        EXPECT_EQ(List(), 0u) << greeting;
        peer.Join();
    }
}

}  // namespace
