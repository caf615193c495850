// The self-description the device hands out, checked byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "host_stub.h"
#include "mfp_options.h"
#include "mfp_usb_model.h"

using mfptest::commandBytes;
using mfptest::HostStub;

namespace {

// Checks the device's self-description and capability bits against bytes fixed in the tests. Each
// test builds a device with default options and talks to it through a HostStub. The first test
// walks the raw size query, the others let readStream fetch the data. Records lie end to end, so a
// change to one shifts those after it.
std::unique_ptr<emu::mfp::MfpUsbModel> model() {
    return std::make_unique<emu::mfp::MfpUsbModel>(emu::mfp::parseMfpOptions({}));
}

// Two lowercase digits per byte, without separators; no bytes give an empty string.
std::string hex(const std::vector<uint8_t>& b) {
    std::string s;
    char t[4];
    for (uint8_t v : b) {
        std::snprintf(t, sizeof t, "%02x", v);
        s += t;
    }
    return s;
}

}  // namespace

TEST(DeviceInformation, SizeQueryExchangeByteForByte) {
    auto m = model();
    HostStub host(*m);
    host.send(commandBytes(0x1001, 1, 8, 0xA1B2C3D4));
    EXPECT_EQ(hex(host.receive(32)),
              "56415a55" "00000000" "0800000000000000" "d4c3b2a1" "000000000000000000000000");
    // The data lies between two status blocks, so all three reads are needed, in this order. Both
    // blocks carry size 8 and the check code low byte first: 0xA1B2C3D4 arrives as d4c3b2a1.
    const auto size = host.receive(8);
    ASSERT_EQ(size.size(), 8u);
    EXPECT_EQ(hex(host.receive(32)),
              "56415a55" "00000000" "0800000000000000" "d4c3b2a1" "000000000000000000000000");
    // The size announced is what the stream read then returns.
    const uint64_t announced = mfptest::le64(size, 0);
    // Twenty records with 12-byte headers make 240, their data 66, so 306 in all.
    EXPECT_EQ(announced, 20u * 12 + 7 + 4 + 4 + 10 + 10 + 4 + 5 + 3 * 1 + 4 * 2 + 1 + 2 + 4 * 2);
    auto stream = host.readStream(0x1001);
    ASSERT_EQ(stream.error, 0u) << stream.why;
    EXPECT_EQ(stream.data.size(), announced);
    EXPECT_TRUE(m->violations().empty());
}

TEST(DeviceInformation, RecordsHoldTheProfile) {
    auto m = model();
    HostStub host(*m);
    const auto s = host.readStream(0x1001);
    ASSERT_EQ(s.error, 0u);
    // tag, type, data in hex: written out by hand from the profile.
    const struct {
        uint32_t tag, type;
        const char* data;
    } expected[] = {
        {1, 1, "4b4553544f5641"},  // "KESTOVA"
        {2, 1, "4b473230"},        // "KG20"
        {5, 1, "312e3030"},        // "1.00"
        {7, 103, "9600c8002c0190015802"},
        {8, 103, "9600c8002c0190015802"},
        {9, 102, "00010203"},
        {10, 102, "0102030405"},
        {11, 2, "08"}, {12, 2, "08"}, {13, 2, "08"},
        {16, 3, "f609"}, {17, 3, "b40d"}, {18, 3, "f609"}, {19, 3, "6810"},
        {21, 2, "00"}, {22, 3, "5802"},
        {35, 3, "3c00"}, {37, 3, "3c00"}, {39, 3, "1e00"}, {41, 3, "1e00"},
    };
    size_t pos = 0;
    for (const auto& e : expected) {
        ASSERT_LE(pos + 12, s.data.size());
        EXPECT_EQ(mfptest::le32(s.data, pos), e.tag);
        const uint32_t size = mfptest::le32(s.data, pos + 4);
        EXPECT_EQ(mfptest::le32(s.data, pos + 8), e.type) << "tag " << e.tag;
        std::vector<uint8_t> data(s.data.begin() + static_cast<long>(pos + 12),
                                  s.data.begin() + static_cast<long>(pos + 12 + size));
        EXPECT_EQ(hex(data), e.data) << "tag " << e.tag;
        // The record's own size leads to the next one: the first holds 7 bytes, so the second
        // starts at 12 + 7 = 19.
        pos += 12 + size;
    }
    // Fails if anything follows the last expected record.
    EXPECT_EQ(pos, s.data.size());
}

TEST(DeviceInformation, CapabilityBitsAreTwoBytes) {
    auto m = model();
    HostStub host(*m);
    const auto c = host.readStream(0x1002);
    ASSERT_EQ(c.error, 0u);
    // Bits 1 (X and Y may differ), 5, 7 (batch) and 8 (raw format).
    EXPECT_EQ(hex(c.data), "a201");
}
