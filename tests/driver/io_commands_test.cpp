/*
 * Runs the command methods of the driver's I/O object against scripted replies and checks the
 * command blocks, transfer sizes and status words that result. Each test gives FakeIo a lambda
 * that answers every exchange, and FakeIo records the exchanges, so commands are issued first and
 * io.exchanges is inspected afterwards. The control id held by CScannerManager appears in bytes 1
 * and 2 of the blocks, so it is set before the first command. The last test shares one object
 * among three threads to check that a command and its sense request stay together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_io.h"
#include "fake_scanner.h"
#include "registry/scanner_manager.h"

namespace {

using Bytes = std::vector<uint8_t>;

class IoCommands : public ::testing::Test {
protected:
    // The id is shared static state, so it is set again for each test. It shows up in the expected
    // blocks as 0x12, 0x34.
    void SetUp() override { CScannerManager::SetCtrlID(0x1234); }
    FakeReply ok;
};

// The call's parentheses keep the commas of a byte list from splitting the argument of a test
// macro.
Bytes Block(std::initializer_list<uint8_t> bytes)
{
    return Bytes(bytes);
}

TEST_F(IoCommands, BlocksByteForByte)
{
    FakeIo io([&](const FakeExchange&) { return ok; });
    uint8_t buf[64] = {};
    uint8_t window[96] = {};
    ASSERT_TRUE(io.ReserveUnit(2));
    ASSERT_TRUE(io.ReleaseUnit(1));
    ASSERT_TRUE(io.MediaCheck(buf, 5, 0));
    ASSERT_TRUE(io.MediaCheck(buf, 36, 2));
    ASSERT_TRUE(io.SetWindow(window, sizeof(window)));
    ASSERT_TRUE(io.Read(buf, 36, 0x0099));
    ASSERT_TRUE(io.ReadWithControlLink(buf, 8, 0x006D, 3));
    ASSERT_TRUE(io.Send(buf, 20, 0x0093));
    ASSERT_TRUE(io.RequestSense(1));

    // Same order as the calls above. Bytes 3 and 4 carry the data type, the length ends at byte 10
    // with its high bytes before it, and byte 11 takes the unit or link argument. Media check
    // differs: byte 9 is its mode, which leaves only byte 10 for the length.
    const std::vector<Bytes> expected = {
        Block({0xE6, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 2}),
        Block({0xE7, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
        Block({0xE8, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 5, 0}),
        Block({0xE8, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 2, 36, 0}),
        Block({0xE4, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 96, 0}),
        Block({0xA8, 0x12, 0x34, 0x00, 0x99, 0, 0, 0, 0, 0, 36, 0}),
        Block({0xA8, 0x12, 0x34, 0x00, 0x6D, 0, 0, 0, 0, 0, 8, 3}),
        Block({0xAA, 0x12, 0x34, 0x00, 0x93, 0, 0, 0, 0, 0, 20, 0}),
        Block({0xE3, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 44, 1}),
    };
    ASSERT_EQ(io.exchanges.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(io.exchanges[i].command, expected[i]) << "exchange " << i;
    // Data directions: media check mode 2 sends, others read; the link byte
    // goes back to 0 after a control-link read.
    EXPECT_EQ(io.exchanges[2].inSize, 5u);
    EXPECT_EQ(io.exchanges[3].dataOut.size(), 36u);
    EXPECT_EQ(io.exchanges[4].dataOut.size(), 96u);
    EXPECT_EQ(io.GetCommandBlock(KS_CMD_READ)[11], 0);
}

TEST_F(IoCommands, LargeLengthsAreBigEndian)
{
    FakeIo io([&](const FakeExchange&) { return ok; });
    // 0x012345 has a different value in each of its three bytes, so a swapped or dropped byte
    // would show in bytes 8 to 10.
    std::vector<uint8_t> big(0x012345);
    ASSERT_TRUE(io.Send(big.data(), uint32_t(big.size()), 0x0082));
    ASSERT_TRUE(io.SetWindow(big.data(), uint32_t(big.size())));
    EXPECT_EQ(io.exchanges[0].command, Block({0xAA, 0x12, 0x34, 0x00, 0x82, 0, 0, 0x00, 0x01, 0x23, 0x45, 0}));
    EXPECT_EQ(io.exchanges[1].command, Block({0xE4, 0x12, 0x34, 0, 0, 0, 0, 0, 0x01, 0x23, 0x45, 0}));
}

TEST_F(IoCommands, MediaCheckAboveOneByteLengthIsRefused)
{
    FakeIo io([&](const FakeExchange&) { return ok; });
    uint8_t buf[300];
    // 256 is the first length that does not fit into byte 10, as byte 9 is taken by the mode. It
    // is refused before anything is sent.
    EXPECT_FALSE(io.MediaCheck(buf, 256, 0));
    EXPECT_EQ(io.GetStatusWord(), -2005);
    EXPECT_TRUE(io.exchanges.empty());
}

TEST_F(IoCommands, StatusRules)
{
    // The first row is the good reply and each later row spoils one field of it: a status that is
    // neither 0 nor 2, the fourth field, or the transfer itself. All three end in the same status
    // word.
    struct Case {
        FakeReply reply;
        bool ok;
        int32_t status;
    } cases[] = {
        {FakeReply{true, {}, 0, true, true}, true, 0},
        {FakeReply{true, {}, 5, true, true}, false, -2023},
        {FakeReply{true, {}, 0, false, true}, false, -2023},
        {FakeReply{false, {}, 0, true, true}, false, -2023},
    };
    for (const Case& c : cases) {
        FakeIo io([&](const FakeExchange&) { return c.reply; });
        EXPECT_EQ(io.ReserveUnit(0), c.ok);
        EXPECT_EQ(io.GetStatusWord(), c.status);
    }
}

TEST_F(IoCommands, TypedReadMustEchoTheControlId)
{
    FakeReply noEcho;
    noEcho.dataEchoCtrlId = false;
    noEcho.dataIn = Bytes(8, 0);
    FakeIo io([&](const FakeExchange&) { return noEcho; });
    uint8_t buf[8];
    EXPECT_FALSE(io.Read(buf, 8, 0x006F));
    EXPECT_EQ(io.GetStatusWord(), -2023);
    // Clears the failure before the next reads. The same reply without the echo is accepted for
    // types 0x9A, 0x9B and 0, which are exempt from the check.
    io.SetStatusWord(0);
    EXPECT_TRUE(io.Read(buf, 8, 0x009A));
    EXPECT_TRUE(io.Read(buf, 8, 0x009B));
    EXPECT_TRUE(io.Read(buf, 8, 0x0000));
}

TEST_F(IoCommands, CheckConditionRequestsSense)
{
    int calls = 0;
    FakeIo io([&](const FakeExchange& ex) {
        FakeReply r;
        ++calls;
        if (ex.command[0] == 0xE7)
            r.status = 2;
        if (ex.command[0] == 0xE3)
            r.dataIn = SenseBytes(0, 0x8002);
        return r;
    });
    // The command sends the REQUEST SENSE by itself, and the sense it gets back decides the
    // result: 0x8002 becomes -2014.
    EXPECT_FALSE(io.ReleaseUnit(0));
    EXPECT_EQ(io.GetStatusWord(), -2014);
    ASSERT_EQ(io.exchanges.size(), 2u);
    EXPECT_EQ(io.exchanges[1].command, Block({0xE3, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 44, 0}));
}

TEST_F(IoCommands, CheckConditionWithoutSenseConditionSucceeds)
{
    FakeIo io([&](const FakeExchange& ex) {
        FakeReply r;
        // The sense reply carries no data here, so no condition is found and the release succeeds
        // in spite of its status 2.
        r.status = ex.command[0] == 0xE7 ? 2 : 0;
        return r;
    });
    EXPECT_TRUE(io.ReleaseUnit(0));
    EXPECT_EQ(io.exchanges.size(), 2u);
}

TEST_F(IoCommands, CheckConditionOnRequestSenseIsSuccess)
{
    FakeIo io([&](const FakeExchange&) {
        FakeReply r;
        // Every exchange answers with a check condition, the sense request included. If that led
        // to another sense request the chain would never end, so exactly one exchange is expected.
        r.status = 2;
        r.dataIn = SenseBytes(0, 0);
        return r;
    });
    EXPECT_TRUE(io.RequestSense(0));
    EXPECT_EQ(io.exchanges.size(), 1u);
}

TEST_F(IoCommands, SoftMultiFeedFollowsWindowByte62)
{
    FakeIo io([&](const FakeExchange&) { return ok; });
    uint8_t window[96] = {};
    ASSERT_TRUE(io.SetWindow(window, 96));
    EXPECT_TRUE(io.IsSoftMultiFeed());
    // Bit 0x08 of byte 62 switches the software detection off; with the bit clear it is on.
    window[62] = 0x08;
    ASSERT_TRUE(io.SetWindow(window, 96));
    EXPECT_FALSE(io.IsSoftMultiFeed());
    window[62] = 0;
    // A window of 62 bytes ends at index 61. Byte 62 is then not part of it, and the answer is
    // false although the buffer holds 0 there.
    ASSERT_TRUE(io.SetWindow(window, 62));
    EXPECT_FALSE(io.IsSoftMultiFeed());
}

TEST_F(IoCommands, InquiryTwoStepsAndAsksForWhatItReads)
{
    struct Case {
        uint16_t length;
        uint32_t buffer;
        uint16_t secondAllocation;
    } cases[] = {{178, 1157, 178}, {2000, 1157, 1157}, {178, 100, 100}};
    for (const Case& c : cases) {
        Bytes inquiry(c.length, 0x11);
        inquiry[2] = 2;
        inquiry[3] = uint8_t(c.length >> 8);
        inquiry[4] = uint8_t(c.length);
        FakeIo io([&](const FakeExchange& ex) {
            FakeReply r;
            r.dataIn.assign(inquiry.begin(), inquiry.begin() + std::min<size_t>(ex.inSize, inquiry.size()));
            return r;
        });
        // Neither the 0xEE fill nor the device's 0x11 bytes are zero, so a zero past the declared
        // length must have been written by Inquiry.
        std::vector<uint8_t> buf(c.buffer, 0xEE);
        uint8_t eat[7];
        ASSERT_TRUE(io.Inquiry(buf.data(), c.buffer, eat, 7));
        // The repeat shows that the larger allocation of the second step does not stay in the
        // command block for the next inquiry.
        ASSERT_TRUE(io.Inquiry(buf.data(), c.buffer, eat, 7));
        ASSERT_EQ(io.exchanges.size(), 4u);
        EXPECT_EQ(io.exchanges[0].command, Block({0xE2, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 5, 0}));
        EXPECT_EQ(io.exchanges[1].inSize, c.secondAllocation);
        EXPECT_EQ((io.exchanges[1].command[9] << 8) | io.exchanges[1].command[10], c.secondAllocation);
        EXPECT_EQ(io.exchanges[2].command[10], 5) << "a new inquiry asks for the header again";
        // Bytes the device did not send read as zero.
        if (c.buffer > c.length) {
            EXPECT_EQ(buf[c.length], 0);
        }
    }
}

TEST_F(IoCommands, InquiryBufferOfFourBytesIsRefused)
{
    FakeIo io([&](const FakeExchange&) { return ok; });
    // One byte less than the five-byte header that the first step reads.
    uint8_t buf[4];
    EXPECT_FALSE(io.Inquiry(buf, 4, nullptr, 0));
    EXPECT_EQ(io.GetStatusWord(), -2005);
    EXPECT_TRUE(io.exchanges.empty());
}

TEST_F(IoCommands, ExtendedAbilityTableIsBoundedByTheData)
{
    struct Case {
        uint16_t offset;
        uint8_t declared;
        // The copy is limited by the declared length, the 7-byte destination and the data left in
        // the 178-byte profile. Offset 176 leaves 178 - 176 = 2 bytes. Offset 177 leaves just the
        // length byte and 0xFFFF lies past the end, and both give an all-zero table.
        int copied;  // bytes that must match the table, -1: table all zero
    } cases[] = {{171, 7, 7}, {171, 3, 3}, {171, 20, 7}, {176, 7, 2}, {177, 7, -1}, {0xFFFF, 7, -1}};
    for (const Case& c : cases) {
        Bytes inquiry = Zod50Inquiry();
        inquiry[126] = uint8_t(c.offset >> 8);
        inquiry[127] = uint8_t(c.offset);
        // The first byte of the table is its declared length. The check keeps offset 0xFFFF from
        // writing outside the vector.
        if (c.offset < inquiry.size())
            inquiry[c.offset] = c.declared;
        FakeIo io([&](const FakeExchange& ex) {
            FakeReply r;
            r.dataIn.assign(inquiry.begin(), inquiry.begin() + std::min<size_t>(ex.inSize, inquiry.size()));
            return r;
        });
        std::vector<uint8_t> buf(1157);
        uint8_t eat[7];
        std::memset(eat, 0xEE, sizeof(eat));
        ASSERT_TRUE(io.Inquiry(buf.data(), 1157, eat, 7));
        for (int i = 0; i < 7; ++i) {
            // With copied = -1 the condition never holds, so zeros are expected and the profile is
            // not read out of range.
            const uint8_t want = (i < c.copied) ? inquiry[c.offset + i] : 0;
            EXPECT_EQ(eat[i], want) << "offset " << c.offset << " byte " << i;
        }
    }
}

TEST_F(IoCommands, InquiryWithoutTableFlagLeavesTableZero)
{
    Bytes inquiry = Zod50Inquiry();
    // Clears only the top bit of byte 125. The table and its offset stay valid, so the flag alone
    // must keep the table from being copied.
    inquiry[125] &= 0x7F;
    FakeIo io([&](const FakeExchange& ex) {
        FakeReply r;
        r.dataIn.assign(inquiry.begin(), inquiry.begin() + std::min<size_t>(ex.inSize, inquiry.size()));
        return r;
    });
    std::vector<uint8_t> buf(1157);
    uint8_t eat[7];
    std::memset(eat, 0xEE, sizeof(eat));
    ASSERT_TRUE(io.Inquiry(buf.data(), 1157, eat, 7));
    EXPECT_EQ(Bytes(eat, eat + 7), Bytes(7, 0));
}

TEST_F(IoCommands, ShortInquiryLengthFails)
{
    FakeIo io([&](const FakeExchange&) {
        FakeReply r;
        // Bytes 3 and 4 declare a length of 3, shorter than the header itself, so the inquiry
        // stops after its first exchange.
        r.dataIn = {0, 0, 2, 0, 3};
        return r;
    });
    std::vector<uint8_t> buf(1157);
    EXPECT_FALSE(io.Inquiry(buf.data(), 1157, nullptr, 0));
    EXPECT_EQ(io.GetStatusWord(), -2999);
    EXPECT_EQ(io.exchanges.size(), 1u);
}

TEST_F(IoCommands, DoIoPassMovesNothing)
{
    FakeIo io([&](const FakeExchange&) { return ok; });
    uint8_t buf[4] = {1, 2, 3, 4};
    EXPECT_TRUE(io.DoIoPass(0, buf, 4, 10));
    EXPECT_EQ(Bytes(buf, buf + 4), Bytes({1, 2, 3, 4}));
    EXPECT_TRUE(io.exchanges.empty());
}

}  // namespace

namespace {

// Exchanges of one device never overlap, whichever thread issues them.
TEST(IoSerialisation, ConcurrentCommandsDoNotInterleave)
{
    // This test does not use the fixture above, so it sets its own control id.
    CScannerManager::SetCtrlID(0x0102);
    std::atomic<int> active{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> senseAfterCondition{0};
    std::atomic<bool> senseOwed{false};
    FakeIo* self = nullptr;
    FakeIo io([&](const FakeExchange& ex) {
        // Another exchange between a check condition and its REQUEST SENSE,
        // or two exchanges at once, would be an interleaving.
        const bool sense = ex.command[0] == 0xE3;
        // fetch_add returns the count before the addition, so anything but 0 means another
        // exchange is still running.
        if (active.fetch_add(1) != 0 || (senseOwed.load() && !sense))
            ++overlaps;
        if (sense) {
            ++senseAfterCondition;
            senseOwed = false;
        }
        // Yielding inside the exchange gives the other threads time to break in if nothing holds
        // them back.
        for (int i = 0; i < 50; ++i)
            std::this_thread::yield();
        FakeReply r;
        if (ex.command[0] == 0xE7) {
            r.status = 2;
            senseOwed = true;
        }
        if (sense)
            r.dataIn = SenseBytes(0, 0);
        // Comes after senseOwed is set, so the next exchange to start already sees that a sense
        // request is due.
        --active;
        return r;
    });
    self = &io;
    // Results are ignored because only the order of the exchanges matters. Each thread has its own
    // buffer.
    auto worker = [&](int kind) {
        uint8_t buf[64];
        for (int i = 0; i < 300; ++i) {
            if (kind == 0)
                self->Read(buf, 36, 0x0099);
            else if (kind == 1)
                self->ReleaseUnit(0);
            else
                self->Send(buf, 20, 0x0093);
        }
    };
    std::thread a(worker, 0), b(worker, 1), c(worker, 2);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(senseAfterCondition.load(), 300);
    // Three threads issue 300 commands each, and the 300 releases add one sense request apiece:
    // 900 + 300 = 1200.
    EXPECT_EQ(io.exchanges.size(), 1200u);
}

}  // namespace
