// The exchange as the device runs it: status blocks, grants, data status,
// the re-sent packet for the rest of a read, and the host mistakes the
// device records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "host_stub.h"
#include "mfp_options.h"
#include "mfp_usb_model.h"

using mfptest::commandBytes;
using mfptest::HostStub;
using mfptest::le32;
using mfptest::le64;

namespace {

// Drives the device packet by packet and checks what it answers and which host mistakes it notes.
// An exchange is a command, its status and, if bytes are granted, the data and a second status. A
// grant below the size asked makes the host send the command again for the rest. Tests must read
// each status before the next command and change the check code for a new one, or the device
// records a violation. Mistakes are looked up in violations(), which keeps growing over a model's
// life.
std::unique_ptr<emu::mfp::MfpUsbModel> model(emu::ModelOptions o = {}) {
    return std::make_unique<emu::mfp::MfpUsbModel>(emu::mfp::parseMfpOptions(o));
}

struct Status {
    bool id;
    uint32_t code;
    uint64_t size;
    uint32_t check;
};

// Code sits at byte 4, size at 8 and check at 16. A block of any other length than 32 gives id
// false and zeros, so only id tells it from a good block with code 0.
Status status(const std::vector<uint8_t>& b) {
    if (b.size() != 32) return {false, 0, 0, 0};
    return {std::memcmp(b.data(), "VAZU", 4) == 0, le32(b, 4), le64(b, 8), le32(b, 16)};
}

// Matches a part of the text, so the wording around it may change without breaking a test.
bool contains(const std::vector<std::string>& all, const std::string& part) {
    for (const auto& v : all)
        if (v.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(Exchange, CommandWithoutDataEndsAfterOneStatus) {
    auto m = model();
    HostStub host(*m);
    host.send(commandBytes(0x00, 0, 0, 0x01020304));
    const auto st = host.receive(32);
    const std::vector<uint8_t> expected{'V', 'A', 'Z', 'U', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        4,   3,   2,   1,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(st, expected);
    emu::XferStatus after;
    host.receive(32, &after);
    EXPECT_EQ(after, emu::XferStatus::Pending);  // nothing more for this exchange
}

// The command asks for 1 byte, yet the status grants 0: no data phase follows and the test sends
// none.
TEST(Exchange, ClassByteCommandIsGrantedNothing) {
    auto m = model({{"light", "off"}});
    HostStub host(*m);
    host.send(commandBytes(0x26, 1, 1, 77));
    const Status s = status(host.receive(32));
    EXPECT_TRUE(s.id);
    EXPECT_EQ(s.code, 0u);
    EXPECT_EQ(s.size, 0u);
    EXPECT_EQ(s.check, 77u);
    EXPECT_TRUE(m->violations().empty());
}

TEST(Exchange, WriteIsGrantedInFullAndClosedByDataStatus) {
    auto m = model();
    HostStub host(*m);
    host.send(commandBytes(0x18, 0, 0, 1));
    // Reading this status, though it is not checked, keeps the next command from being noted as
    // leaving an answer unread.
    host.receive(32);
    host.send(commandBytes(0x25, 2, 512, 0xCAFE));
    const Status cs = status(host.receive(32));
    EXPECT_EQ(cs.size, 512u);
    std::vector<uint8_t> table(512, 0);
    // Each entry takes two bytes, low byte first, and the high bytes stay 0. The ramp falls, so
    // entry 0 is 255 and entry 255 is 0; a table stored in reverse or not at all would show.
    for (int i = 0; i < 256; ++i) table[2 * i] = static_cast<uint8_t>(255 - i);
    host.send(table);
    const Status ds = status(host.receive(32));
    EXPECT_TRUE(ds.id);
    EXPECT_EQ(ds.code, 0u);
    EXPECT_EQ(ds.check, 0xCAFEu);
    // The first argument is the class the command named, here 2.
    EXPECT_EQ(m->device().scanUnit().gamma().entry(2, 0), 255);
    EXPECT_EQ(m->device().scanUnit().gamma().entry(2, 255), 0);
    EXPECT_TRUE(m->violations().empty());
}

TEST(Exchange, ReadInSeveralPassesContinuesWhereTheLastPassEnded) {
    auto whole = model();
    HostStub plain(*whole);
    const auto expected = plain.readStream(0x1050);
    ASSERT_EQ(expected.error, 0u);

    // The 2442 bytes now come as 1000, 1000 and 442. Comparing with the unsplit read shows that no
    // byte is lost or sent twice at a seam.
    auto split = model({{"max_grant", "1000"}});
    HostStub host(*split);
    const auto got = host.readStream(0x1050);
    ASSERT_EQ(got.error, 0u) << got.why;
    EXPECT_EQ(got.data, expected.data);
    // 8-byte size query, then ceil(2442 / 1000) passes.
    EXPECT_EQ(got.passes, 3u);
    EXPECT_TRUE(split->violations().empty());
}

TEST(Exchange, ResentPacketAfterPartialGrantByteForByte) {
    auto m = model({{"max_grant", "4"}});
    HostStub host(*m);
    host.send(commandBytes(0x1001, 1, 8, 0x99));
    Status s = status(host.receive(32));
    EXPECT_EQ(s.size, 4u);
    // Asks for 8 bytes but gets the 4 granted.
    const auto first = host.receive(8);
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(status(host.receive(32)).size, 4u);
    // Same opcode, class and check code, with the size cut to the 4 bytes still due: that makes it
    // a continuation, so the repeated check code is no violation here.
    host.send(commandBytes(0x1001, 1, 4, 0x99));
    s = status(host.receive(32));
    EXPECT_EQ(s.size, 4u);
    const auto second = host.receive(4);
    EXPECT_EQ(status(host.receive(32)).code, 0u);
    std::vector<uint8_t> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(le64(all, 0), 306u);
    EXPECT_TRUE(m->violations().empty());
}

TEST(Exchange, HostMistakesAreRecorded) {
    struct Case {
        const char* name;
        std::function<void(HostStub&)> act;
        const char* violation;
        uint32_t answer;  // code of the command status the device then sends, or UINT32_MAX
    };
    // The lambda holds its own copy of the packet, so it stays valid after the argument is gone.
    auto raw = [](std::vector<uint8_t> b) { return [b](HostStub& h) { h.send(b); }; };
    auto noId = commandBytes(0x00, 0, 0, 5);
    noId[0] = '$';
    auto reserved = commandBytes(0x00, 0, 0, 5);
    reserved[40] = 1;
    const auto full = commandBytes(0x00, 0, 0, 5);
    // The cut packet still carries its check code, as the answer to it echoes 5.
    const std::vector<uint8_t> shortPacket(full.begin(), full.begin() + 32);
    // Three outcomes: a malformed packet gets 2023, a command that cannot be carried out gets
    // 2005, and a reserved byte or retry count that is merely wrong is noted while the command
    // still succeeds with 0.
    const Case cases[] = {
        {"no ID", raw(noId), "#VAZU123", 2023},
        {"short packet", raw(shortPacket), "32 bytes", 2023},
        {"reserved bytes", raw(reserved), "reserved byte 40", 0},
        {"unknown opcode", raw(commandBytes(0x77, 0, 0, 5)), "unknown opcode", 2005},
        {"window size", raw(commandBytes(0x24, 0, 63, 5)), "63 data bytes, 64 expected", 2005},
        {"size query size", raw(commandBytes(0x1001, 1, 4, 5)), "8 expected", 2005},
        {"class out of range", raw(commandBytes(0x25, 4, 512, 5)), "Class 4", 2005},
        {"scan outside PC mode", raw(commandBytes(0x16, 0, 0, 5)), "outside PC-scanning mode", 2005},
        {"retry on a new command", raw(commandBytes(0x00, 0, 0, 5, 3)), "ReTryCount 3", 0},
        {"read with nothing sent", [](HostStub& h) { h.receive(32); }, "nothing to send", UINT32_MAX},
    };
    for (const auto& c : cases) {
        // A fresh device for each case, so a violation found was caused by that case.
        auto m = model();
        HostStub host(*m);
        c.act(host);
        EXPECT_TRUE(contains(m->violations(), c.violation)) << c.name;
        // With no command sent there is no status to read.
        if (c.answer != UINT32_MAX) {
            const Status s = status(host.receive(32));
            EXPECT_TRUE(s.id) << c.name;
            EXPECT_EQ(s.code, c.answer) << c.name;
            EXPECT_EQ(s.check, 5u) << c.name;
        }
    }
}

TEST(Exchange, AbandonedAnswersAndWrongWritesAreRecorded) {
    auto m = model();
    HostStub host(*m);
    // Command status never read before the next command.
    host.send(commandBytes(0x00, 0, 0, 1));
    host.send(commandBytes(0x00, 0, 0, 2));
    EXPECT_TRUE(contains(m->violations(), "unread"));
    // The status is that of the second command; the unread one is dropped.
    EXPECT_EQ(status(host.receive(32)).check, 2u);
    // The same check code twice in a row.
    host.send(commandBytes(0x00, 0, 0, 2));
    host.receive(32);
    EXPECT_TRUE(contains(m->violations(), "repeats"));
    // Write data of the wrong length: refused in the data status.
    host.send(commandBytes(0x18, 0, 0, 3));
    host.receive(32);
    host.send(commandBytes(0x2D, 0, 8, 4));
    host.receive(32);
    // The command status granted 8 bytes. The 6 sent end the write all the same, and the refusal
    // comes in the data status.
    host.send(std::vector<uint8_t>(6, 0));
    EXPECT_EQ(status(host.receive(32)).code, 2005u);
    EXPECT_TRUE(contains(m->violations(), "6 bytes where 8"));
    // A read given up half-way.
    auto split = model({{"max_grant", "100"}});
    HostStub h2(*split);
    h2.send(commandBytes(0x1050, 0, 2442, 9));
    h2.receive(32);
    h2.receive(100);
    // With the data status read, nothing is left unread; what remains open is the read itself,
    // 2442 - 100 = 2342 bytes.
    h2.receive(32);
    h2.send(commandBytes(0x00, 0, 0, 10));
    EXPECT_TRUE(contains(split->violations(), "abandoned with 2342 bytes"));
}

TEST(Exchange, ResentPacketMustAskForTheRest) {
    auto m = model({{"max_grant", "100"}});
    HostStub host(*m);
    host.send(commandBytes(0x1050, 0, 2442, 9));
    host.receive(32);
    host.receive(100);
    // The first pass must be closed by its data status before the packet is sent again.
    host.receive(32);
    host.send(commandBytes(0x1050, 0, 2442, 9));  // should be 2342
    EXPECT_TRUE(contains(m->violations(), "asks for 2442 bytes, 2342 expected"));
    // The device still serves from where the read stands.
    EXPECT_EQ(status(host.receive(32)).size, 100u);
}

TEST(Exchange, WrongTransfersAreRefused) {
    auto m = model();
    uint8_t b[64] = {};
    emu::UsbSetup vendor{0x40, 0x0C, 0, 0, 0};
    emu::UsbSetup standard{0x00, 0x09, 1, 0, 0};  // SET_CONFIGURATION
    EXPECT_EQ(m->control(vendor, b, 0).status, emu::XferStatus::Stall);
    EXPECT_EQ(m->control(standard, b, 0).status, emu::XferStatus::Done);
    EXPECT_EQ(m->bulkOut(0x03, b, 64).status, emu::XferStatus::Stall);
    // One for the vendor request and one for the wrong endpoint; the standard request adds none.
    EXPECT_EQ(m->violations().size(), 2u);
}
