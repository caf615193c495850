// The packet exchange against a scripted device: the bytes of each command,
// the status handling and every protocol fault with its code.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "base/ksmfp_error.h"
#include "protocol/ksmfp_driver.h"
#include "scripted_link.h"
#include "usb/usb_io_file.h"

using namespace ksmfp::test;

namespace {

// Byte i is seed + 7 * i cut to eight bits, so pattern(3, 250) gives 250, 1, 8. Because 7 is odd,
// the values repeat only after 256 bytes, which makes a shifted or misplaced piece show up in a
// comparison.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

// A device that grants exactly what is asked and answers reads with a
// pattern derived from the opcode.
void honestDevice(ScriptState& st) {
    // The answers are queued in the order the driver reads them, and each status repeats the
    // command's own check code, without which the driver refuses it.
    st.onCommand = [](const SeenCommand& c, ScriptState& s) {
        // These opcodes announce one byte but have no data phase, so they get a zero grant like
        // the commands of size 0. Granting the announced byte would end in error 2023, as the
        // light control test below shows.
        if (c.opcode == 0x26 || c.opcode == 0x4B || c.opcode == 0x4C || c.opcode == 0x4D || c.opcode == 0x4E ||
            c.opcode == 0x53 || c.dataSize == 0) {
            s.queue(statusBlock(0, 0, c.checkCode));
            return;
        }
        s.queue(statusBlock(0, c.dataSize, c.checkCode));
        // Opcodes with bit 0x1000 are reads here: 0x1003 has it, 0x50 does not. A read gets its
        // data and closing status at once, while a write gets its closing status from onData,
        // after the bytes have arrived.
        if (c.opcode & 0x1000) {
            s.queue(pattern(c.dataSize, static_cast<std::uint8_t>(c.opcode)));
            s.queue(statusBlock(0, 0, c.checkCode));
        }
    };
    // The data itself names no command, so the closing status takes its check code from the latest
    // command seen.
    st.onData = [](const std::vector<std::uint8_t>&, ScriptState& s) {
        auto cmds = s.commands();
        s.queue(statusBlock(0, 0, cmds.back().checkCode));
    };
}

// One driver wired to one scripted link, with the script shared so that a test can set the answers
// first and inspect the traffic later. The member order matters: io is built from state, and
// driver keeps to the address of io, so each must be declared after what it uses.
struct Fixture {
    std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
    USBIOFile io{0x3F10, 0x0210, std::make_unique<ScriptedLink>(state)};
    KSMFP_Driver driver{&io};
    Fixture() { io.setReadPauseMs(0); }
};

// Turns the outcome of a call into a number: the code of a KSMFP_Error, or 0 when the call returns
// normally. Other exception types are not caught and fail the test.
std::uint32_t codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const KSMFP_Error& e) {
        return e.getErrorStatusCode();
    }
    return 0;
}

}  // namespace

// Fixes the layout of the 64-byte command: marker at 0, data size at 8, opcode at 20, and zeros
// from 26 to the end. Multi-byte values travel lowest byte first, so the requested size 1 is a 1
// followed by seven zeros.
TEST(PacketExchange, CommandPacketBytes) {
    Fixture f;
    honestDevice(*f.state);
    // The temporary vector lives until the end of the full expression, so its one byte is still
    // there while the driver writes the status into it.
    f.driver.ReadLightStatus(std::vector<std::uint8_t>(1).data());
    ASSERT_GE(f.state->outs.size(), 1u);
    const std::vector<std::uint8_t>& p = f.state->outs[0];
    ASSERT_EQ(p.size(), 64u);
    EXPECT_EQ(0, std::memcmp(p.data(), "#VAZU123", 8));
    std::vector<std::uint8_t> expectSize = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin() + 8, p.begin() + 16), expectSize);
    EXPECT_EQ(p[20], 0x03);
    EXPECT_EQ(p[21], 0x10);  // opcode 0x1003, little-endian
    EXPECT_EQ(p[22], 0);
    EXPECT_EQ(p[24], 0);
    for (int i = 26; i < 64; ++i) EXPECT_EQ(p[i], 0) << "byte " << i;
}

// One row of the table below. cls and size are what the command header must announce, not what is
// moved: the light control row has size 1 although no data byte follows. The name serves the
// failure messages.
struct OpcodeCase {
    const char* name;
    std::function<void(KSMFP_Driver&)> call;
    std::uint16_t opcode;
    std::uint16_t cls;
    std::uint64_t size;
};

TEST(PacketExchange, EachMethodSendsItsOpcodeClassAndSize) {
    // Static storage lets the lambdas use the buffer without capturing it. It must hold the
    // largest transfer in the table, which is 300 bytes.
    static std::uint8_t buf[4096];
    const OpcodeCase cases[] = {
        {"TestUint", [](KSMFP_Driver& d) { d.TestUint(); }, 0x00, 0, 0},
        {"ResetDevice", [](KSMFP_Driver& d) { d.ResetDevice(); }, 0x10, 0, 0},
        {"ReserveUint", [](KSMFP_Driver& d) { d.ReserveUint(); }, 0x16, 0, 0},
        {"ReleaseUnit", [](KSMFP_Driver& d) { d.ReleaseUnit(); }, 0x17, 0, 0},
        {"SwitchToPC", [](KSMFP_Driver& d) { d.SwitchToPCScanningMode(); }, 0x18, 0, 0},
        {"ReleasePC", [](KSMFP_Driver& d) { d.ReleasePCScanningMode(); }, 0x19, 0, 0},
        {"Withdraw", [](KSMFP_Driver& d) { d.WithdrawAllPaperInADF(); }, 0x1A, 0, 0},
        {"Scan", [](KSMFP_Driver& d) { d.Scan(1); }, 0x1B, 1, 0},
        {"Light", [](KSMFP_Driver& d) { d.SendLightControl(1); }, 0x26, 1, 1},
        {"Finish", [](KSMFP_Driver& d) { d.SendFinish(); }, 0x2A, 0, 0},
        {"Enable", [](KSMFP_Driver& d) { d.EnableScanFunction(); }, 0x2C, 0, 0},
        {"ReserveMFP", [](KSMFP_Driver& d) { d.ReserveMFP(); }, 0x30, 0, 0},
        {"ReleaseMFP", [](KSMFP_Driver& d) { d.ReleaseMFP(); }, 0x31, 0, 0},
        {"Lock", [](KSMFP_Driver& d) { d.SendLockStatus(7); }, 0x4B, 7, 1},
        {"CopyControl", [](KSMFP_Driver& d) { d.SendCopyControl(2); }, 0x4C, 2, 1},
        {"CopyMode", [](KSMFP_Driver& d) { d.CopyModeChange(3); }, 0x4D, 3, 1},
        {"Binding", [](KSMFP_Driver& d) { d.SendMFPBinding(4); }, 0x4E, 4, 1},
        {"PowerOff", [](KSMFP_Driver& d) { d.SendMFPPowerOFF(5); }, 0x53, 5, 1},
        {"BackupFinish", [](KSMFP_Driver& d) { d.MFPBackupFinish(9); }, 0x44, 0, 4},
        {"InfoSize", [](KSMFP_Driver& d) { d.ReadDeviceInformation(buf, 1, 8); }, 0x1001, 1, 8},
        {"Capability", [](KSMFP_Driver& d) { d.ReadDeviceCapability(buf, 0, 300); }, 0x1002, 0, 300},
        {"Media", [](KSMFP_Driver& d) { KSMFP_MediaStatus m; d.ReadMediaStatus(&m); }, 0x1004, 0, 16},
        {"RawFormat", [](KSMFP_Driver& d) { KSMFP_RawFormat r; d.ReadRawFormat(&r); }, 0x1005, 0, 38},
        {"RawData", [](KSMFP_Driver& d) { d.ReadRawData(2, buf, 100); }, 0x1006, 2, 100},
        {"FlashCount", [](KSMFP_Driver& d) { std::uint32_t n; d.MFPReadFlashRAMCount(&n); }, 0x1007, 0, 4},
        {"Panel", [](KSMFP_Driver& d) { KSMFP_PanelInfo p; d.MFPReadPanelInfo(&p); }, 0x1040, 0, 40},
        {"Backup", [](KSMFP_Driver& d) { d.MFPBackupToPC(buf, 20, 0); }, 0x1044, 0, 20},
        {"Setting", [](KSMFP_Driver& d) { d.ReadMFPSetting(buf, 2, 33); }, 0x1045, 2, 33},
        {"NvramSize", [](KSMFP_Driver& d) { d.ReadNVRAM(buf, 1, 8); }, 0x1050, 1, 8},
        {"FlashData", [](KSMFP_Driver& d) { d.MFPReadFlashRAMData(buf, 64); }, 0x1051, 0, 64},
        {"Nvm", [](KSMFP_Driver& d) { d.SendNVMData(buf, 77); }, 0x50, 0, 77},
    };
    // A new fixture for each row keeps the count of commands at one and stops an unread answer
    // from reaching the next row.
    for (const OpcodeCase& c : cases) {
        Fixture f;
        honestDevice(*f.state);
        c.call(f.driver);
        auto cmds = f.state->commands();
        ASSERT_EQ(cmds.size(), 1u) << c.name;
        EXPECT_EQ(cmds[0].opcode, c.opcode) << c.name;
        EXPECT_EQ(cmds[0].cls, c.cls) << c.name;
        EXPECT_EQ(cmds[0].dataSize, c.size) << c.name;
        // An answer left in the queue would be read as the status of the following command, so a
        // complete exchange has to consume everything the device sent.
        EXPECT_TRUE(f.state->ins.empty()) << c.name << ": the exchange left answers unread";
    }
}

// Checks where record fields land in the data packet that follows the command, and that each is
// sent lowest byte first.
TEST(PacketExchange, OutboundDataTravelsAsRecordBytes) {
    Fixture f;
    honestDevice(*f.state);
    KSMFP_ScanWindow w {};
    w.XRes = 300;
    w.Width = 0x01020304;
    w.PagesPerJob = 9;
    f.driver.SendScanWindow(&w);
    ASSERT_EQ(f.state->outs.size(), 2u);
    ASSERT_EQ(f.state->outs[1].size(), 64u);
    // 300 is 0x012C, so XRes starts the record as 2C 01. Width 0x01020304 fills bytes 12 to 15 as
    // 04 03 02 01, of which the two ends are checked.
    EXPECT_EQ(f.state->outs[1][0], 0x2C);
    EXPECT_EQ(f.state->outs[1][1], 0x01);
    EXPECT_EQ(f.state->outs[1][12], 0x04);
    EXPECT_EQ(f.state->outs[1][15], 0x01);
    EXPECT_EQ(f.state->outs[1][31], 9);

    std::uint16_t table[256];
    // Multiplying by 257 puts the value i in both bytes of entry i, up to 255 * 257 = 65535 in the
    // last one. Byte 2 * i of the packet therefore shows which entry it came from.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint16_t>(i * 257);
    f.driver.SendGammaTable(3, table);
    // outs still holds the packets of the scan window, so the table is looked up as the last
    // packet sent.
    const auto& g = f.state->outs.back();
    ASSERT_EQ(g.size(), 512u);
    EXPECT_EQ(g[2], 1);  // entry 1 = 257 = 0x0101
    EXPECT_EQ(g[3], 1);
    EXPECT_EQ(g[511], 0xFF);
}

// A text whose first four letters are "echo" in either case goes out as class 1 with those four
// bytes, although the caller passes a length of 8.
TEST(PacketExchange, EchoInAnyCaseSendsClassOneAndFourBytes) {
    for (const char* text : {"ECHO-and-more", "EcHo....", "echo1234"}) {
        Fixture f;
        honestDevice(*f.state);
        f.driver.MFPSendApp(reinterpret_cast<const std::uint8_t*>(text), 8);
        auto cmds = f.state->commands();
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0].cls, 1);
        EXPECT_EQ(cmds[0].dataSize, 4u);
        EXPECT_EQ(f.state->outs.back().size(), 4u);
    }
    Fixture f;
    honestDevice(*f.state);
    // The fourth character is the digit zero, so the text does not match and travels as class 0
    // with its full 8 bytes.
    f.driver.MFPSendApp(reinterpret_cast<const std::uint8_t*>("ECH0xxxx"), 8);
    EXPECT_EQ(f.state->commands()[0].cls, 0);
    EXPECT_EQ(f.state->commands()[0].dataSize, 8u);
}

TEST(PacketExchange, CheckCodesAreFreshPerCommand) {
    Fixture f;
    honestDevice(*f.state);
    for (int i = 0; i < 8; ++i) f.driver.TestUint();
    auto cmds = f.state->commands();
    std::set<std::uint32_t> codes;
    for (const auto& c : cmds) codes.insert(c.checkCode);
    // Seven different codes out of eight are enough, which leaves room for one chance repetition.
    EXPECT_GE(codes.size(), 7u);
}

TEST(PacketExchange, ReadDeliversDataAndReadsTheDataStatus) {
    Fixture f;
    honestDevice(*f.state);
    std::vector<std::uint8_t> buf(300, 0);
    f.driver.ReadDeviceInformation(buf.data(), 0, buf.size());
    // The honest device seeds its data with the low byte of the opcode, and 0x1001 gives 0x01.
    EXPECT_EQ(buf, pattern(300, 0x01));
    // The three transfers are the command status, the data and the data status. Leaving out the
    // last would leave it queued for the next command.
    EXPECT_EQ(f.state->inTransfers, 3);
}

// A zero grant with code 0 is not an error for this read: the call returns normally, with no data
// phase and no second status. The 0xAB filling would reveal a write to the buffer.
TEST(PacketExchange, NoGrantEndsAfterOneStatusAndLeavesTheBuffer) {
    Fixture f;
    f.state->onCommand = [](const SeenCommand& c, ScriptState& s) { s.queue(statusBlock(0, 0, c.checkCode)); };
    std::vector<std::uint8_t> buf(16, 0xAB);
    f.driver.ReadNVRAM(buf.data(), 0, buf.size());
    EXPECT_EQ(buf, std::vector<std::uint8_t>(16, 0xAB));
    EXPECT_EQ(f.state->inTransfers, 1);
}

// The page ends after 600 of 1000 bytes. The driver keeps those, asks for the remaining 400, and
// stops when the second answer is again code 3 but with nothing granted.
TEST(PacketExchange, EndOfPageDeliversPartAndAsksAgainForTheRest) {
    Fixture f;
    int passes = 0;
    std::vector<SeenCommand> seen;
    // The lambda holds passes and seen by reference, so both have to outlive the read that
    // triggers it.
    f.state->onCommand = [&](const SeenCommand& c, ScriptState& s) {
        seen.push_back(c);
        if (passes++ == 0) {
            s.queue(statusBlock(3, 600, c.checkCode));
            s.queue(pattern(600, 5));
            s.queue(statusBlock(0, 0, c.checkCode));
        } else {
            s.queue(statusBlock(3, 0, c.checkCode));
        }
    };
    std::vector<std::uint8_t> buf(1000, 0);
    f.driver.ReadImage(buf.data(), buf.size());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].dataSize, 400u);
    // The second request continues the same command, so it keeps the check code instead of drawing
    // a new one.
    EXPECT_EQ(seen[1].checkCode, seen[0].checkCode);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 600, pattern(600, 5).begin()));
    // The byte just after the granted part keeps its initial zero.
    EXPECT_EQ(buf[600], 0);
    // Code 3 does not throw here; it is kept as a warning that stays readable after the call until
    // it is reset.
    EXPECT_EQ(f.driver.lastWarningStatusCode(), 3u);
    f.driver.resetLastWarningStatus();
    EXPECT_EQ(f.driver.lastWarningStatusCode(), 0u);
}

// With at most 100 bytes granted at a time, the 250 bytes take three requests, of 250, 150 and 50
// bytes. A partial grant is progress, not an error.
TEST(PacketExchange, ShortGrantWithoutEndOfPageIsFetchedInPasses) {
    Fixture f;
    f.state->onCommand = [](const SeenCommand& c, ScriptState& s) {
        std::uint64_t grant = std::min<std::uint64_t>(c.dataSize, 100);
        s.queue(statusBlock(0, grant, c.checkCode));
        // The seed is 250 minus what is still wanted, which equals the offset already reached: 0,
        // 100 and 200. Each piece thus starts with its own position in the buffer.
        s.queue(pattern(grant, static_cast<std::uint8_t>(250 - c.dataSize)));
        s.queue(statusBlock(0, 0, c.checkCode));
    };
    std::vector<std::uint8_t> buf(250, 0);
    f.driver.ReadDeviceInformation(buf.data(), 0, buf.size());
    auto cmds = f.state->commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[2].dataSize, 50u);
    // Each pass fills the bytes after the previous one.
    EXPECT_EQ(buf[99], pattern(100, 0)[99]);
    EXPECT_EQ(buf[100], pattern(1, 100)[0]);
    EXPECT_EQ(buf[200], pattern(1, 200)[0]);
    EXPECT_EQ(buf[249], pattern(50, 200)[49]);
}

// One command status with a foreign check code is passed over and the next one is tried, so a
// leftover from an earlier command does no harm. Two in a row are a fault, as the table below
// shows.
TEST(PacketExchange, StaleStatusFirstThenTheRightOne) {
    Fixture f;
    f.state->onCommand = [](const SeenCommand& c, ScriptState& s) {
        s.queue(statusBlock(0, 0, c.checkCode + 1));
        s.queue(statusBlock(0, 0, c.checkCode));
    };
    EXPECT_EQ(codeOf([&] { f.driver.TestUint(); }), 0u);
}

// One misbehaving device: its reaction to a command, and the code that codeOf must then return.
struct FaultCase {
    const char* name;
    std::function<void(const SeenCommand&, ScriptState&)> device;
    std::uint32_t code;
    bool read;  // run a 16-byte read, else a write of 16 bytes
};

TEST(PacketExchange, ProtocolFaultsGiveTheirCodes) {
    // Faults the driver detects in the exchange itself give 2023, while a code reported by the
    // device, such as 2015, 2013 or 2, reaches the caller unchanged.
    const FaultCase cases[] = {
        {"wrong command status id",
         [](const SeenCommand& c, ScriptState& s) { s.queue(statusBlock(0, 0, c.checkCode, "VAZX")); }, 2023, true},
        {"check code wrong twice",
         [](const SeenCommand& c, ScriptState& s) {
             // Flipping different bits makes two codes that are both wrong, which uses up the one
             // extra attempt allowed for a stale status.
             s.queue(statusBlock(0, 16, c.checkCode ^ 1));
             s.queue(statusBlock(0, 16, c.checkCode ^ 2));
         },
         2023, true},
        {"grant larger than asked",
         [](const SeenCommand& c, ScriptState& s) { s.queue(statusBlock(0, c.dataSize + 1, c.checkCode)); }, 2023,
         true},
        {"grant larger than asked with end of page",
         [](const SeenCommand& c, ScriptState& s) { s.queue(statusBlock(3, c.dataSize + 1, c.checkCode)); }, 2023,
         true},
        {"device error in the command status",
         [](const SeenCommand& c, ScriptState& s) { s.queue(statusBlock(2015, 0, c.checkCode)); }, 2015, true},
        {"multi-feed in the command status",
         [](const SeenCommand& c, ScriptState& s) { s.queue(statusBlock(2, 16, c.checkCode)); }, 2, true},
        {"wrong data status id",
         [](const SeenCommand& c, ScriptState& s) {
             // The granted 16 bytes arrive complete, so the fault lies in the closing status
             // alone.
             s.queue(statusBlock(0, 16, c.checkCode));
             s.queue(std::vector<std::uint8_t>(16, 1));
             s.queue(statusBlock(0, 0, c.checkCode, "XAZU"));
         },
         2023, true},
        {"data status with another check code",
         [](const SeenCommand& c, ScriptState& s) {
             // The data status gets no second attempt: the right one is queued behind the wrong
             // one, yet the read still fails with 2023.
             s.queue(statusBlock(0, 16, c.checkCode));
             s.queue(std::vector<std::uint8_t>(16, 1));
             s.queue(statusBlock(0, 0, c.checkCode + 5));
             s.queue(statusBlock(0, 0, c.checkCode));
         },
         2023, true},
        {"device error in the data status",
         [](const SeenCommand& c, ScriptState& s) {
             // The error counts even though the data has already been delivered in full.
             s.queue(statusBlock(0, 16, c.checkCode));
             s.queue(std::vector<std::uint8_t>(16, 1));
             s.queue(statusBlock(2013, 0, c.checkCode));
         },
         2013, true},
        {"no status at all (transfer error)", [](const SeenCommand&, ScriptState&) {}, 2023, true},
        {"zero-length packets only",
         [](const SeenCommand&, ScriptState& s) {
             // An empty packet does not pass for a status, and waiting for a real one has to end
             // in an error.
             for (int i = 0; i < 6; ++i) s.queue({});
         },
         2023, true},
        {"device error on a write",
         [](const SeenCommand& c, ScriptState& s) { s.queue(statusBlock(2024, 0, c.checkCode)); }, 2024, false},
    };
    for (const FaultCase& fc : cases) {
        Fixture f;
        f.state->onCommand = fc.device;
        std::vector<std::uint8_t> buf(16, 0);
        std::uint32_t code = codeOf([&] {
            if (fc.read)
                f.driver.ReadNVRAM(buf.data(), 0, buf.size());
            else
                f.driver.SendNVMData(buf.data(), buf.size());
        });
        EXPECT_EQ(code, fc.code) << fc.name;
    }
}

// The status carries both an error and a grant of 16 bytes, and the error wins. The queued data is
// never fetched, so there is one transfer and the buffer keeps its zeros.
TEST(PacketExchange, DeviceErrorMeansNoDataPhase) {
    Fixture f;
    f.state->onCommand = [](const SeenCommand& c, ScriptState& s) {
        s.queue(statusBlock(2015, 16, c.checkCode));
        s.queue(std::vector<std::uint8_t>(16, 9));
    };
    std::vector<std::uint8_t> buf(16, 0);
    EXPECT_EQ(codeOf([&] { f.driver.ReadNVRAM(buf.data(), 0, 16); }), 2015u);
    EXPECT_EQ(f.state->inTransfers, 1);
    EXPECT_EQ(buf, std::vector<std::uint8_t>(16, 0));
}

// Code 2 after the data is recorded as a warning and the read succeeds, whereas the same code in
// the command status throws, as in the table above.
TEST(PacketExchange, MultiFeedInTheDataStatusIsOnlyAWarning) {
    Fixture f;
    f.state->onCommand = [](const SeenCommand& c, ScriptState& s) {
        s.queue(statusBlock(0, c.dataSize, c.checkCode));
        s.queue(std::vector<std::uint8_t>(c.dataSize, 1));
        s.queue(statusBlock(2, 0, c.checkCode));
    };
    std::vector<std::uint8_t> buf(16, 0);
    EXPECT_EQ(codeOf([&] { f.driver.ReadImage(buf.data(), 16); }), 0u);
    EXPECT_EQ(f.driver.lastWarningStatusCode(), 2u);
}

// The device accepts 10 of 40 bytes. The driver sends those first 10, takes the closing status and
// returns without offering the other 30 in a second command.
TEST(PacketExchange, PartlyGrantedWriteSendsOnlyTheGrant) {
    Fixture f;
    f.state->onCommand = [](const SeenCommand& c, ScriptState& s) { s.queue(statusBlock(0, 10, c.checkCode)); };
    f.state->onData = [](const std::vector<std::uint8_t>&, ScriptState& s) {
        s.queue(statusBlock(0, 0, s.commands().back().checkCode));
    };
    std::vector<std::uint8_t> buf = pattern(40, 3);
    f.driver.SendNVMData(buf.data(), buf.size());
    ASSERT_EQ(f.state->outs.size(), 2u);
    EXPECT_EQ(f.state->outs[1], pattern(10, 3));
}

// This command has no buffer behind the size it announces, so a grant of one byte is refused with
// 2023 right after the status, and the queued 0x55 stays unread.
TEST(PacketExchange, ClassByteCommandNeverMovesDataFromAMissingBuffer) {
    Fixture f;
    f.state->onCommand = [](const SeenCommand& c, ScriptState& s) {
        s.queue(statusBlock(0, 1, c.checkCode));
        s.queue({0x55});
    };
    EXPECT_EQ(codeOf([&] { f.driver.SendLightControl(1); }), 2023u);
    EXPECT_EQ(f.state->inTransfers, 1);
}

// Each pass grants 16 bytes but delivers 4. The driver repeats the command with a rising retry
// number and finally gives up with 2023. The test asks for at least three passes and leaves the
// exact limit open.
TEST(PacketExchange, ShortPassesAreRetriedButNotForEver) {
    Fixture f;
    std::vector<std::uint16_t> retries;
    f.state->onCommand = [&](const SeenCommand& c, ScriptState& s) {
        retries.push_back(c.retry);
        s.queue(statusBlock(0, c.dataSize, c.checkCode));
        s.queue(std::vector<std::uint8_t>(4, 1));  // fewer than granted
        s.queue({});                              // then the transfer ends
        s.queue(statusBlock(0, 0, c.checkCode));
    };
    std::vector<std::uint8_t> buf(16, 0);
    EXPECT_EQ(codeOf([&] { f.driver.ReadNVRAM(buf.data(), 0, 16); }), 2023u);
    ASSERT_GE(retries.size(), 3u);
    EXPECT_EQ(retries[0], 0);
    EXPECT_EQ(retries[1], 1);
    EXPECT_EQ(retries[2], 2);
}

// After a short pass the repeat starts over: it asks for all 16 bytes, not the missing 12, and
// overwrites the 4 already received. This differs from a partial grant that was delivered in full,
// after which the driver asks for the rest.
TEST(PacketExchange, ShortPassThenFullPassSucceeds) {
    Fixture f;
    int pass = 0;
    f.state->onCommand = [&](const SeenCommand& c, ScriptState& s) {
        s.queue(statusBlock(0, c.dataSize, c.checkCode));
        if (pass++ == 0) {
            s.queue(std::vector<std::uint8_t>(4, 1));
            s.queue({});
        } else {
            s.queue(pattern(c.dataSize, 1));
        }
        s.queue(statusBlock(0, 0, c.checkCode));
    };
    std::vector<std::uint8_t> buf(16, 0);
    EXPECT_EQ(codeOf([&] { f.driver.ReadNVRAM(buf.data(), 0, 16); }), 0u);
    EXPECT_EQ(buf, pattern(16, 1));
    EXPECT_EQ(f.state->commands()[1].dataSize, 16u);
}
