// The multifunction services besides scanning.
#include <gtest/gtest.h>

#include "host_stub.h"
#include "mfp_options.h"
#include "mfp_usb_model.h"

using mfptest::HostStub;
using mfptest::le32;

namespace {

// Exercises the services around scanning: copy settings, panel, backup data, flash memory, raw
// lines and fax. Each test has its own Fixture and sends whole exchanges through run(), given
// opcode, class, size and, for writes, the data. State set by one command, such as the flash
// address or the reservation, holds for later ones, so their order matters. A refusal shows as an
// error code, and several tests also count the violations, which add up over the test.
uint16_t le16(const std::vector<uint8_t>& b, size_t off) { return static_cast<uint16_t>(b[off] | b[off + 1] << 8); }

// The host refers to the model, so the model must be declared first: it is then built before the
// host and destroyed after it.
struct Fixture {
    emu::mfp::MfpUsbModel model{emu::mfp::parseMfpOptions({})};
    HostStub host{model};
};

}  // namespace

TEST(Extras, ReadAnswers) {
    Fixture f;
    const auto copy = f.host.run(0x1045, 0, 128);
    ASSERT_EQ(copy.data.size(), 128u);
    EXPECT_EQ(le16(copy.data, 2), 300) << "xRes";
    EXPECT_EQ(le16(copy.data, 16), 5) << "density";
    EXPECT_EQ(copy.data[127], 0);
    EXPECT_EQ(f.host.run(0x1045, 1, 1).data, std::vector<uint8_t>{0});

    const auto panel = f.host.run(0x1040, 0, 40);
    ASSERT_EQ(panel.data.size(), 40u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(le32(panel.data, 4 * i), i + 1);

    const auto info = f.host.run(0x1044, 0, 20);
    ASSERT_EQ(info.data.size(), 20u);
    EXPECT_EQ(le32(info.data, 0), 4096u);
    EXPECT_EQ(le32(info.data, 4), 0u) << "copy data";
    EXPECT_EQ(f.host.run(0x1044, 1, 4096).data.size(), 4096u);
    // One byte past the 4096 announced above; this is the single violation counted at the end.
    EXPECT_EQ(f.host.run(0x1044, 1, 4097).error, 2005u);

    const auto count = f.host.run(0x1007, 0, 4);
    // Two areas of 32 bytes each give the 64 read next, and the second record starts at offset 32.
    ASSERT_EQ(le32(count.data, 0), 2u);
    const auto areas = f.host.run(0x1007, 1, 64);
    ASSERT_EQ(areas.data.size(), 64u);
    EXPECT_EQ(le32(areas.data, 32), 2u) << "type of the second area";
    EXPECT_EQ(le32(areas.data, 36), 0x100000u) << "its address";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&areas.data[16]), 5), "V1.00");
    EXPECT_EQ(areas.data[24], 3) << "flag of the first area";
    EXPECT_TRUE(f.model.violations().size() == 1u) << "only the backup read past its end";
}

// A read of no bytes of the copy settings, the backup data or the flash is
// a request like any other: answered with no data, no violation noted. The
// reads of a fixed size still want that size.
TEST(Extras, ReadsOfNoBytesAreAnsweredWithNone) {
    Fixture f;
    for (const auto& [opcode, cls] : {std::pair<uint16_t, uint16_t>{0x1045, 2}, {0x1044, 1}, {0x1051, 0}}) {
        const auto r = f.host.run(opcode, cls, 0);
        EXPECT_EQ(r.error, 0u) << std::hex << opcode;
        EXPECT_TRUE(r.data.empty()) << std::hex << opcode;
        // Even a read of nothing takes one full exchange.
        EXPECT_EQ(r.passes, 1u) << std::hex << opcode;
    }
    EXPECT_TRUE(f.model.violations().empty());
    EXPECT_EQ(f.host.run(0x1040, 0, 0).error, 2005u) << "the panel information is 40 bytes";
    EXPECT_EQ(f.model.violations().size(), 1u);
}

TEST(Extras, RawLinesFollowTheRawFormat) {
    Fixture f;
    std::vector<uint8_t> param(32, 0);
    param[0] = 1;  // one line
    param[4] = 5;  // colour
    ASSERT_EQ(f.host.run(0x27, 0, 32, param).error, 0u);
    const auto format = f.host.run(0x1005, 0, 38).data;
    // Widened first, since the product of two 16-bit values can overflow int.
    const uint64_t bytesPerLine = uint64_t{le16(format, 0)} * le16(format, 4) / 8;
    EXPECT_EQ(bytesPerLine, 15300u);
    const auto line = f.host.run(0x1006, 0, bytesPerLine).data;
    ASSERT_EQ(line.size(), bytesPerLine);
    // Pixels are interleaved as red, green, blue, so pixel 10 starts at byte 30.
    EXPECT_EQ(line[3 * 10], 10) << "red of pixel 10";
    EXPECT_EQ(line[3 * 10 + 1], 95) << "green of pixel 10";
    // Class 3 gives the blue samples alone, one byte per pixel: 15300 / 3 = 5100. Its byte 10 must
    // equal byte 32 of the interleaved line.
    const auto bluePlane = f.host.run(0x1006, 3, 5100).data;
    EXPECT_EQ(bluePlane[10], line[3 * 10 + 2]);
}

TEST(Extras, FlashIsWrittenOnlyWhileReserved) {
    Fixture f;
    std::vector<uint8_t> address(64, 0);
    address[1] = 0x10;  // 0x1000
    ASSERT_EQ(f.host.run(0x29, 0, 64, address).error, 0u);
    const std::vector<uint8_t> data{1, 2, 3, 4, 5};
    // Not reserved yet: refused, and the one violation counted below.
    EXPECT_EQ(f.host.run(0x51, 0, 5, data).error, 2008u);
    EXPECT_EQ(f.host.run(0x30, 0, 0).error, 0u);
    EXPECT_EQ(f.host.run(0x51, 0, 5, data).error, 0u);
    EXPECT_EQ(f.host.run(0x31, 0, 0).error, 0u);
    // Reading works after the release and starts at the address set before, not behind the written
    // data. The sixth byte, still 0xFF, shows that the write stopped after five.
    EXPECT_EQ(f.host.run(0x1051, 0, 6).data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xFF}));
    EXPECT_EQ(f.model.violations().size(), 1u);
    // Past the end of the flash memory.
    address = std::vector<uint8_t>(64, 0);
    address[2] = 0x14;  // 0x140000, the end
    // Setting the end address is accepted; only the read from it fails, even for one byte.
    ASSERT_EQ(f.host.run(0x29, 0, 64, address).error, 0u);
    EXPECT_EQ(f.host.run(0x1051, 0, 1).error, 2005u);
}

TEST(Extras, FaxBoardIsRefusedWithoutTheCapability) {
    Fixture f;
    EXPECT_EQ(f.host.run(0x52, 1, 10, std::vector<uint8_t>(10, 0)).error, 2005u);
    EXPECT_EQ(f.model.violations().size(), 1u);
    // Class-byte commands of the copy functions are taken without data.
    for (uint16_t op : {0x4B, 0x4C, 0x4D, 0x4E, 0x53}) EXPECT_EQ(f.host.run(op, 7, 1).error, 0u) << op;
    // Still the one from the fax command, so the loop added none.
    EXPECT_EQ(f.model.violations().size(), 1u);
}

TEST(Extras, HugeReadsAreRefusedNotAllocated) {
    Fixture f;
    // The shift needs a 64-bit operand, as 40 exceeds the width of int. One device takes all these
    // requests, so a refusal must leave it ready for the next.
    for (uint16_t cls : {0, 1}) EXPECT_EQ(f.host.run(0x1006, cls, uint64_t{1} << 40).error, 2005u);
    EXPECT_EQ(f.host.run(0x1045, 2, uint64_t{1} << 40).error, 2005u);
    EXPECT_EQ(f.host.run(0x1051, 0, uint64_t{1} << 40).error, 2005u);
    EXPECT_EQ(f.host.run(0x1044, 1, uint64_t{1} << 40).error, 2005u);
}
