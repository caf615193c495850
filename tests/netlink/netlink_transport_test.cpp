// The network-link transport against scripted peers: the greeting, piece
// sizes and sequence numbers, and what follows a peer that misbehaves.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "ks_status.h"
#include "netlink/ctkio_directlink.h"
#include "netlink_test_support.h"
#include "registry/scanner_manager.h"
#include "scripted_peer.h"

using namespace nltest;

namespace {

// The shifted term changes every 512 bytes. Without it the values would repeat every 256 bytes,
// and neighbouring blocks would look alike. With seed 0, byte 0 is 0 and byte 512 is 1, although
// 512 * 7 is itself a multiple of 256.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 0)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 7 + seed + (i >> 9));
    return v;
}

// The timings are global to the process. SetUp installs the quick ones and TearDown the defaults,
// so a test that sets its own leaves nothing behind for the next. Most scripts greet, serve some
// requests and then wait for the host to close, which is why the tests reset the transport object
// before they join the peer.
class NetLinkTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        CScannerManager::SetCtrlID(kCtrlId);
        SetNetLinkTimings(QuickTimings());
    }
    void TearDown() override { SetNetLinkTimings(NetLinkTimings()); }

    // Returns null when the open is refused. Otherwise the caller owns the transport, and
    // destroying it closes the connection that the script is waiting on.
    static std::unique_ptr<IoObject> Open(ScriptedPeer& peer, uint32_t pieceSize = 131072)
    {
        KsDrvDeviceInformation r = PeerRecord(peer.Port(), pieceSize);
        return std::unique_ptr<IoObject>(CTKIO_DIRECTLINK::Create(&r));
    }
    // Sends the identity that PeerRecord asks for, so the open gets past the greeting check.
    static void Greet(PeerConnection& c) { c.SendText(IdentityGreeting(kVid, kPid, kSerial)); }
};

TEST_F(NetLinkTransport, EveryRefusalOrStrangerFailsTheOpen)
{
    const char* greetings[] = {"BUSY", "busy_elsewhere", "HAVEREALDEVICEPLUGIN", "NODEVICE", "BUSYX",
                               "3f10&0150&SER2", "3f10&0151&SER1"};
    for (const char* greeting : greetings) {
        // The note is written only when the host closes its end, so the test also shows that a
        // refused open leaves no connection behind.
        ScriptedPeer peer({[&](PeerConnection& c) {
            c.SendText(greeting);
            if (c.WaitForClose())
                peer.Note("closed");
        }});
        EXPECT_EQ(Open(peer), nullptr) << greeting;
        peer.Join();
        // The notes come from the peer's script, so they are read after Join, when the script has
        // ended.
        EXPECT_EQ(peer.Notes(), std::vector<std::string>{"closed"}) << greeting;
    }
}

// A service that turns the host away while it settles after the host's
// last connection is tried again within the settle time; a stranger's
// identity is not, nor is any refusal once no settle time is given, nor a
// refusal when this host had no connection to the service just before:
// then another host holds the scanner, and it is busy at once.
TEST_F(NetLinkTransport, AServiceThatTurnsTheHostAwayWhileSettlingIsTriedAgain)
{
    // The connection count leaves out the one served before. The first row thus makes three in
    // all: the served one, the one turned away with BUSY and the retry that succeeds.
    struct Case {
        const char* firstGreeting;
        int settleMs;
        bool servedBefore;  // the host closed a connection to the service just before
        bool opens;
        unsigned connections;  // after the one served before
    } cases[] = {
        {"BUSY", 2000, true, true, 2},
        {"", 2000, true, true, 2},  // closed before any greeting
        {"BUSY", 0, true, false, 1},
        {"3f10&0150&SER2", 2000, true, false, 1},
        {"NODEVICE", 2000, true, false, 1},
        {"BUSY", 2000, false, false, 1},
        {"", 2000, false, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.firstGreeting) + " " + std::to_string(k.settleMs) +
                     (k.servedBefore ? " after a served connection" : " first"));
        NetLinkTimings t = QuickTimings();
        // The pause after a disconnect doubles as the settle time within which a refused open is
        // tried again. With 0 there is no second try.
        t.disconnectPauseMs = k.settleMs;
        t.greetingWaitMs = 300;
        SetNetLinkTimings(t);
        // Each connection takes the next script in the list, so the order here is the order in
        // which the host meets them.
        std::vector<ScriptedPeer::Script> scripts;
        if (k.servedBefore)
            scripts.push_back([&](PeerConnection& c) {
                Greet(c);
                c.WaitForClose();
            });
        scripts.push_back([&](PeerConnection& c) {
            if (k.firstGreeting[0] != '\0')
                c.SendText(k.firstGreeting);
        });
        // A host that must not try again finds no further script: a retry
        // would stay pending.
        if (k.opens)
            scripts.push_back([&](PeerConnection& c) {
                Greet(c);
                c.WaitForClose();
            });
        ScriptedPeer peer(scripts);
        // The inner block matters: the first transport is destroyed at its closing brace, so its
        // connection closes just before the open under test.
        if (k.servedBefore) {
            auto before = Open(peer);
            ASSERT_NE(before, nullptr);
        }
        auto io = Open(peer);
        EXPECT_EQ(io != nullptr, k.opens);
        // Where the open succeeded, the last script is waiting for the close, so the reset has to
        // come before the join.
        io.reset();
        peer.Join();
        EXPECT_EQ(peer.Connections(), k.connections + (k.servedBefore ? 1u : 0u));
        // A connection still waiting here would be a retry that the host should not have made.
        EXPECT_FALSE(peer.ConnectionPending());
    }
}

TEST_F(NetLinkTransport, TheSerialMatchesInAnyLetterCase)
{
    ScriptedPeer peer({[](PeerConnection& c) {
        // The record asks for "SER1" and the peer answers "ser1".
        c.SendText(IdentityGreeting(kVid, kPid, "ser1"));
        c.WaitForClose();
    }});
    auto io = Open(peer);
    ASSERT_NE(io, nullptr);
    io.reset();
    peer.Join();
}

TEST_F(NetLinkTransport, ASilentPeerFailsTheOpenAfterTheGreetingWait)
{
    NetLinkTimings t = QuickTimings();
    // A short wait keeps the test quick. The peer accepts the connection but sends nothing, so
    // only this limit can end the open.
    t.greetingWaitMs = 200;
    SetNetLinkTimings(t);
    ScriptedPeer peer({[&](PeerConnection& c) {
        if (c.WaitForClose())
            peer.Note("closed");
    }});
    EXPECT_EQ(Open(peer), nullptr);
    peer.Join();
    // The single note shows that the host closed the connection after giving up.
    EXPECT_EQ(peer.Notes().size(), 1u);
}

TEST_F(NetLinkTransport, BulkInComesInPiecesEachWithItsOwnSequenceNumber)
{
    // A read is cut into full pieces and a remainder: 300000 is 2 * 131072 + 37856. A size that
    // divides evenly must not be followed by an empty piece, and a piece size of 0 means that the
    // read is not split.
    struct Case {
        uint32_t pieceSize;
        uint32_t size;
        std::vector<uint32_t> pieces;
    } cases[] = {
        {131072, 300000, {131072, 131072, 37856}},
        {65536, 131072, {65536, 65536}},
        {0, 300000, {300000}},
        {131072, 5, {5}},
    };
    for (const Case& k : cases) {
        const std::vector<uint8_t> data = Pattern(k.size);
        ExchangeSeen seen;
        ScriptedPeer peer({[&](PeerConnection& c) {
            Greet(c);
            seen = ServeExchange(c, data, kCtrlId);
            c.WaitForClose();
        }});
        auto io = Open(peer, k.pieceSize);
        ASSERT_NE(io, nullptr);
        std::vector<uint8_t> got(k.size);
        EXPECT_TRUE(io->Read(got.data(), k.size, 0));
        EXPECT_EQ(got, data);
        io.reset();
        peer.Join();
        ASSERT_TRUE(seen.ok);
        EXPECT_EQ(seen.block[0], 0xA8);
        // The control ID travels in the command block high byte first, so 0x4B is expected here.
        EXPECT_EQ(seen.block[1], kCtrlId >> 8);
        EXPECT_EQ(seen.pieces, k.pieces);
        // The numbers must run 1, 2, 3 and so on without a gap, starting from 1 on each new
        // connection.
        std::vector<uint32_t> expected(seen.seqnums.size());
        std::iota(expected.begin(), expected.end(), 1u);
        EXPECT_EQ(seen.seqnums, expected);
    }
}

// A peer that answers all requests of a command in one burst: the reply
// headers and data sit together in the socket, and the host still takes
// every piece and the status in order, and the next exchange stays in step.
TEST_F(NetLinkTransport, RepliesThatComeInOneBurstAreTakenApartInOrder)
{
    const std::vector<uint8_t> first = Pattern(300000, 1), second = Pattern(200000, 2);
    // Serves one read but holds every reply back until all requests for data have arrived. The
    // host must therefore send the command and all its piece requests before it waits for an
    // answer. If it waited after each one, both sides would stand still until a timeout.
    auto burst = [](PeerConnection& c, const std::vector<uint8_t>& in) {
        WireHeader h;
        uint8_t block[12];
        if (!c.ReadRequest(&h) || h.length != 12 || !c.Receive(block, 12))
            return false;
        std::vector<uint8_t> wire;
        // Appends a reply to the buffer without sending it. Replies to outgoing data pass a null
        // pointer and add a header alone.
        auto reply = [&](uint32_t seqnum, uint32_t length, const uint8_t* data) {
            WireHeader r;
            r.command = 3;
            r.seqnum = seqnum;
            r.length = length;
            const auto header = EncodeHeader(r);
            wire.insert(wire.end(), header.begin(), header.end());
            wire.insert(wire.end(), data, data + (data != nullptr ? length : 0));
        };
        reply(h.seqnum, 0, nullptr);
        // The step is the length of the request just read. A zero length would loop for ever and
        // one beyond the remaining data would read outside the vector, so both end the exchange.
        // The second read arrives as 131072 and 68928 bytes.
        for (size_t sent = 0; sent < in.size(); sent += h.length) {
            if (!c.ReadRequest(&h) || h.length == 0 || h.length > in.size() - sent)
                return false;
            reply(h.seqnum, h.length, in.data() + sent);
        }
        if (!c.Send(wire.data(), wire.size()) || !c.ReadRequest(&h) || h.length != 3)
            return false;
        // A status is the control ID, high byte first, followed by the status byte, where 0 means
        // good.
        const uint8_t st[3] = {uint8_t(kCtrlId >> 8), uint8_t(kCtrlId), 0};
        return c.Reply(h.seqnum, 3, st, 3);
    };
    bool served = false;
    ScriptedPeer peer({[&](PeerConnection& c) {
        Greet(c);
        // Both exchanges use one connection, so bytes left over or taken twice in the first would
        // spoil the second.
        served = burst(c, first) && burst(c, second);
        c.WaitForClose();
    }});
    auto io = Open(peer);
    ASSERT_NE(io, nullptr);
    std::vector<uint8_t> got(first.size());
    EXPECT_TRUE(io->Read(got.data(), uint32_t(got.size()), 0));
    EXPECT_EQ(got, first);
    // Clearing the buffer keeps data of the first read from passing for the second.
    got.assign(second.size(), 0);
    EXPECT_TRUE(io->Read(got.data(), uint32_t(got.size()), 0));
    EXPECT_EQ(got, second);
    io.reset();
    peer.Join();
    EXPECT_TRUE(served);
}

TEST_F(NetLinkTransport, RequestsCarryTheirDirectionEndpointAndSetup)
{
    std::vector<WireHeader> requests;
    ScriptedPeer peer({[&](PeerConnection& c) {
        Greet(c);
        WireHeader h;
        uint8_t block[12];
        // SEND with 4 data bytes: command, data out, status.
        if (!c.ReadRequest(&h) || !c.Receive(block, 12) || !c.Reply(h.seqnum, 0))
            return;
        // Each header is copied before the next ReadRequest overwrites it. The two replies so far
        // also cover both accepted forms for outgoing data: length 0 for the command and the full
        // 4 for the payload.
        requests.push_back(h);
        uint8_t out[4];
        if (!c.ReadRequest(&h) || !c.Receive(out, 4) || !c.Reply(h.seqnum, 4))
            return;
        requests.push_back(h);
        const uint8_t st[3] = {kCtrlId >> 8, kCtrlId & 0xFF, 0};
        if (!c.ReadRequest(&h) || !c.Reply(h.seqnum, 3, st, 3))
            return;
        requests.push_back(h);
        c.WaitForClose();
    }});
    auto io = Open(peer);
    ASSERT_NE(io, nullptr);
    const uint8_t payload[4] = {1, 2, 3, 4};
    EXPECT_TRUE(io->Send(payload, 4, 0x0081));
    io.reset();
    peer.Join();
    ASSERT_EQ(requests.size(), 3u);
    // The same setup bytes are expected in all three requests, including the two that do not go to
    // endpoint 0.
    const std::array<uint8_t, 8> setup = {0x40, 0x04, 0, 0, 0, 0, 0x0C, 0};
    struct Want {
        uint32_t direction, ep, length;
        // In order: the 12-byte command to endpoint 0, the 4 payload bytes to bulk-out endpoint 2
        // and the 3-byte status from bulk-in endpoint 1. Direction 1 is towards the host.
        uint16_t function;
    } want[] = {{0, 0, 12, 0x17}, {0, 2, 4, 0x09}, {1, 1, 3, 0x09}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].command, 1u);
        EXPECT_EQ(requests[i].devid, 1u);
        EXPECT_EQ(requests[i].flags, 2u);
        EXPECT_EQ(requests[i].direction, want[i].direction) << i;
        EXPECT_EQ(requests[i].ep, want[i].ep) << i;
        EXPECT_EQ(requests[i].length, want[i].length) << i;
        EXPECT_EQ(requests[i].function, want[i].function) << i;
        EXPECT_EQ(requests[i].setup, setup) << i;
    }
}

// How a peer can spoil the status reply of an exchange.
enum class Fault { WrongSeqnum, WrongLength, WrongCommand, ClosesMidData, Silent };

// Connection 1 spoils the reply to the data piece; connection 2 serves an
// honest exchange. The host must give up on connection 1 and close it, then
// reach the data through connection 2.
TEST_F(NetLinkTransport, AFailedExchangeClosesTheLinkAndTheNextOneReopensIt)
{
    const Fault faults[] = {Fault::WrongSeqnum, Fault::WrongLength, Fault::WrongCommand, Fault::ClosesMidData,
                            Fault::Silent};
    for (Fault fault : faults) {
        NetLinkTimings t = QuickTimings();
        // Bounds the wait in the Silent case, where no reply to the data request ever comes.
        t.receiveWaitMs = 300;
        SetNetLinkTimings(t);
        // 1000 bytes fit in one piece, so the exchange has a single data reply to spoil and
        // h.length is 1000 there.
        const std::vector<uint8_t> data = Pattern(1000, 1);
        ExchangeSeen second;
        ScriptedPeer peer({[&](PeerConnection& c) {
                               Greet(c);
                               WireHeader h;
                               uint8_t block[12];
                               if (!c.ReadRequest(&h) || !c.Receive(block, 12) || !c.Reply(h.seqnum, 0))
                                   return;
                               if (!c.ReadRequest(&h))
                                   return;
                               switch (fault) {
                               case Fault::WrongSeqnum:
                                   // The length and the data are right, so nothing but the
                                   // sequence number can give the reply away.
                                   c.Reply(h.seqnum + 1, h.length, data.data(), h.length);
                                   break;
                               case Fault::WrongLength:
                                   // Header and data agree on 999 bytes. The reply is consistent
                                   // in itself and differs only from what was asked.
                                   c.Reply(h.seqnum, h.length - 1, data.data(), h.length - 1);
                                   break;
                               case Fault::WrongCommand: {
                                   // The reply is put together by hand here because its command
                                   // has to be something other than 3. Its other fields and the
                                   // data behind it match the request.
                                   WireHeader r;
                                   r.command = 1;
                                   r.seqnum = h.seqnum;
                                   r.length = h.length;
                                   auto wire = EncodeHeader(r);
                                   c.Send(wire.data(), wire.size());
                                   c.Send(data.data(), h.length);
                                   break;
                               }
                               case Fault::ClosesMidData:
                                   // The header promises 1000 bytes and 500 follow, so the host is
                                   // in the middle of its receive when the connection ends.
                                   c.Reply(h.seqnum, h.length, data.data(), h.length / 2);
                                   return;  // the connection closes here
                               case Fault::Silent:
                                   break;
                               }
                               // Were the spoiled reply taken, the status would be asked
                               // for next: it is answered, so only the host's check can fail
                               // the exchange. The host must close instead.
                               WireHeader next;
                               if (c.ReadRequest(&next) && next.length == 3) {
                                   const uint8_t st[3] = {kCtrlId >> 8, kCtrlId & 0xFF, 0};
                                   c.Reply(next.seqnum, 3, st, 3);
                                   // This note would come before "closed" and break the comparison
                                   // at the end, which is how a host that accepted the spoiled
                                   // reply is caught.
                                   peer.Note("status asked");
                               }
                               if (c.WaitForClose())
                                   peer.Note("closed");
                           },
                           [&](PeerConnection& c) {
                               Greet(c);
                               second = ServeExchange(c, data, kCtrlId);
                               c.WaitForClose();
                           }});
        auto io = Open(peer);
        ASSERT_NE(io, nullptr);
        std::vector<uint8_t> got(data.size());
        // The failing read does not retry by itself. It reports the error and leaves the link
        // down, and it is the next read that connects again.
        EXPECT_FALSE(io->Read(got.data(), uint32_t(got.size()), 0)) << int(fault);
        EXPECT_EQ(io->GetStatusWord(), -VAZU_SYSTEM_ERROR) << int(fault);
        EXPECT_FALSE(io->CheckDevice()) << "the link is down after a failed exchange";
        // The failed read may have stored part of the data or all of it, so the buffer is cleared
        // before the second read has to fill it.
        std::fill(got.begin(), got.end(), 0);
        EXPECT_TRUE(io->Read(got.data(), uint32_t(got.size()), 0)) << int(fault);
        EXPECT_EQ(got, data) << int(fault);
        EXPECT_TRUE(io->CheckDevice());
        io.reset();
        peer.Join();
        EXPECT_EQ(peer.Connections(), 2u) << int(fault);
        EXPECT_TRUE(second.ok) << int(fault);
        // The script for ClosesMidData returns before it can note anything, so there is no note to
        // compare.
        if (fault != Fault::ClosesMidData)
            EXPECT_EQ(peer.Notes(), std::vector<std::string>{"closed"}) << int(fault);
    }
}

TEST_F(NetLinkTransport, TypedDataWithAnotherControlIdFailsButKeepsTheStreamInStep)
{
    // Typed data starts with the control ID. This block carries 0x1234 in its first two bytes and
    // is otherwise well formed.
    std::vector<uint8_t> wrong = Pattern(5);
    wrong[0] = 0x12;
    wrong[1] = 0x34;
    std::vector<uint8_t> right = Pattern(5);
    right[0] = kCtrlId >> 8;
    right[1] = kCtrlId & 0xFF;
    ExchangeSeen first, second;
    ScriptedPeer peer({[&](PeerConnection& c) {
        Greet(c);
        first = ServeExchange(c, wrong, kCtrlId);
        second = ServeExchange(c, right, kCtrlId);
        c.WaitForClose();
    }});
    auto io = Open(peer);
    ASSERT_NE(io, nullptr);
    uint8_t got[5];
    // The last argument makes the difference: reads with 0 accept a plain pattern in the other
    // tests, while this type has the ID at its start checked.
    EXPECT_FALSE(io->Read(got, 5, 0x0069));
    EXPECT_EQ(io->GetStatusWord(), -VAZU_SYSTEM_ERROR);
    EXPECT_TRUE(io->Read(got, 5, 0x0069));
    EXPECT_EQ(std::vector<uint8_t>(got, got + 5), right);
    io.reset();
    peer.Join();
    EXPECT_TRUE(first.ok) << "the status was still read";
    EXPECT_TRUE(second.ok);
    // One connection for both reads shows that wrong content is no reason to drop the link. The
    // first exchange was completed with its status, so the second could follow on the same stream.
    EXPECT_EQ(peer.Connections(), 1u);
}

TEST_F(NetLinkTransport, AStatusOtherThanGoodOrCheckFails)
{
    ScriptedPeer peer({[&](PeerConnection& c) {
        Greet(c);
        // The first exchange ends with status byte 5 under the right control ID. The second has
        // the good status 0 but the ID 0x1111, so each fails for a single reason.
        ServeExchange(c, {}, kCtrlId, 5);
        ServeExchange(c, {}, 0x1111, 0);
        c.WaitForClose();
    }});
    auto io = Open(peer);
    ASSERT_NE(io, nullptr);
    EXPECT_FALSE(io->ReserveUnit(0));
    EXPECT_EQ(io->GetStatusWord(), -VAZU_SYSTEM_ERROR);
    EXPECT_FALSE(io->ReserveUnit(0)) << "status with another control ID";
    EXPECT_TRUE(io->CheckDevice()) << "a complete exchange keeps the link";
    io.reset();
    peer.Join();
}

TEST_F(NetLinkTransport, ButtonsComeFromABareTwentyByteRead)
{
    // Filled in by the peer's script and read only after Join.
    WireHeader seen;
    ScriptedPeer peer({[&](PeerConnection& c) {
        Greet(c);
        std::vector<uint8_t> block = Pattern(20, 3);
        if (c.ReadRequest(&seen))
            c.Reply(seen.seqnum, 20, block.data(), 20);
        c.WaitForClose();
    }});
    auto io = Open(peer);
    ASSERT_NE(io, nullptr);
    uint8_t report[8] = {};
    // No command block goes out first: the very first request the peer sees is the bulk read
    // itself, and no status is asked for afterwards.
    EXPECT_TRUE(io->GetButtonStatus(report));
    std::vector<uint8_t> block = Pattern(20, 3);
    // The caller gets 8 of the 20 bytes, those at offsets 4 to 11.
    EXPECT_EQ(std::vector<uint8_t>(report, report + 8), std::vector<uint8_t>(block.begin() + 4, block.begin() + 12));
    io.reset();
    peer.Join();
    EXPECT_EQ(seen.direction, 1u);
    EXPECT_EQ(seen.ep, 1u);
    EXPECT_EQ(seen.length, 20u);
}

TEST_F(NetLinkTransport, ATerminatedDeviceFailsWithoutReconnecting)
{
    ScriptedPeer peer({[](PeerConnection& c) {
        Greet(c);
        c.WaitForClose();
    }});
    auto io = Open(peer);
    ASSERT_NE(io, nullptr);
    EXPECT_TRUE(io->TerminateDevice());
    // After a failed exchange the next call would connect again. After TerminateDevice it must
    // fail instead, which the connection count of 1 below confirms.
    EXPECT_FALSE(io->ReserveUnit(0));
    EXPECT_EQ(io->GetStatusWord(), -VAZU_SYSTEM_ERROR);
    // The transport still exists at this point, so the close that the script waits for does not
    // come from its destructor.
    peer.Join();
    EXPECT_FALSE(peer.ConnectionPending());
    EXPECT_EQ(peer.Connections(), 1u);
}

TEST_F(NetLinkTransport, IoLockStartReopensALinkThatFailed)
{
    const std::vector<uint8_t> data = Pattern(64, 9);
    ScriptedPeer peer({[&](PeerConnection& c) {
                           Greet(c);
                           WireHeader h;
                           uint8_t block[12];
                           if (c.ReadRequest(&h) && c.Receive(block, 12))
                               c.Reply(h.seqnum + 7, 0);  // a reply to some other request
                           c.WaitForClose();
                       },
                       [&](PeerConnection& c) {
                           Greet(c);
                           ServeExchange(c, data, kCtrlId);
                           c.WaitForClose();
                       }});
    auto io = Open(peer);
    ASSERT_NE(io, nullptr);
    std::vector<uint8_t> got(data.size());
    // The reply to the command has a sequence number 7 too high, so the exchange fails before any
    // data is asked for or read.
    EXPECT_FALSE(io->Read(got.data(), uint32_t(got.size()), 0));
    EXPECT_FALSE(io->CheckDevice());
    // Here the link is opened again by IoLockStart, with no transfer needed to trigger it.
    EXPECT_TRUE(io->IoLockStart());
    EXPECT_TRUE(io->CheckDevice());
    // Reopening also clears the error that the failed read had left in the status word.
    EXPECT_EQ(io->GetStatusWord(), 0);
    EXPECT_TRUE(io->Read(got.data(), uint32_t(got.size()), 0));
    EXPECT_EQ(got, data);
    io.reset();
    peer.Join();
    // The read after IoLockStart used the connection already made. A third one would mean that it
    // had connected again.
    EXPECT_EQ(peer.Connections(), 2u);
}

TEST_F(NetLinkTransport, AnInterruptTransferMovesNothing)
{
    ScriptedPeer peer({[&](PeerConnection& c) {
        Greet(c);
        uint8_t byte;
        // Receive fails only if the connection ends before a single byte arrives, so the note
        // proves that the transfer put nothing on the wire.
        if (!c.Receive(&byte, 1))
            peer.Note("nothing sent");
    }});
    // The client is used directly, without the transport object around it, so the test has to
    // connect and disconnect itself.
    CTKClient_DIRECTLINK client;
    ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port(), kVid, kPid, kSerial, 3));
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The call reports success although it does nothing. The buffer keeps its first byte and the
    // sequence number stays 0, so no request was counted either.
    EXPECT_TRUE(client.Io(TKIO_INTERRUPT_IN, buffer, 8));
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(client.GetSequenceNumber(), 0u);
    // The peer sits in Receive until the link closes, so this has to come before the join.
    client.Disconnect();
    peer.Join();
    EXPECT_EQ(peer.Notes(), std::vector<std::string>{"nothing sent"});
}

}  // namespace
