// The emulated ZOD50's command protocol, driven in-process: inquiry,
// non-volatile record, window checks, strictness, calibration, buttons,
// imprinter and the protocol trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "inprocess_fixture.h"
#include "zod50/inquiry_profile.h"

using namespace simtest;
using emu::zod::Zod50Options;

namespace {

// The process ID in the name keeps test processes that run at the same time off each other's
// files. Nothing is created here, and the callers remove the file themselves.
std::string tempPath(const char* name) {
    return std::string(::testing::TempDir()) + "/" + name + "-" + std::to_string(::getpid());
}

TEST(SimInquiry, HeaderThenWholeDataWithControlId) {
    InProcessScanner s;
    std::vector<uint8_t> d;
    Result r = s.host.inquiry(&d);
    ASSERT_TRUE(r.good());
    // inquiry() reads 5 bytes first, takes the length from bytes 3 and 4 and then reads again, so
    // this size is the one the device announced.
    ASSERT_EQ(d.size(), 178u);
    EXPECT_EQ(d[0], 0x4B);
    EXPECT_EQ(d[1], 0x53);
    EXPECT_EQ(d[2], 2);                            // inquiry version
    EXPECT_EQ((d[16] << 8) | d[17], 300);          // base resolution
    // The string is read up to its first zero byte, so this checks the terminator as well as the
    // name.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&d[136])), "ZOD50");
    EXPECT_EQ(d[125] & 0xA4, 0xA4);                // extended table, bulk buttons, date and time
    EXPECT_TRUE(s.device->violations().empty());
}

TEST(SimInquiry, ProfileFileAndPatchesChangeTheData) {
    std::string path = tempPath("profile");
    {
        std::ofstream f(path);
        // Each line gives a start offset and the hex bytes from there on. Bytes 3 and 4 become 00
        // 80, a length of 128. The three bytes from 0x33 end at 0x35, which is where the 10
        // checked below lands.
        f << "# a smaller device\n0: 00 00 02 00 80\n16: 01 2C\n0x33: 00 00 10\n";
    }
    Zod50Options o;
    o.profilePath = path;
    // Offset 125 still lies inside the shortened data of 128 bytes, so the patch can be read back.
    o.inquiryPatches.push_back({125, {0x84}});
    InProcessScanner s(o);
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.inquiry(&d).good());
    ASSERT_EQ(d.size(), 0x80u);
    EXPECT_EQ(d[0x35], 0x10);  // grey only
    EXPECT_EQ(d[125], 0x84);
    std::remove(path.c_str());
}

TEST(SimInquiry, MalformedProfileIsRefusedWithItsLine) {
    // The three texts fail in different ways: a value too large for a byte on the second line, an
    // offset out of range, and a line with no colon after its offset.
    EXPECT_THROW(emu::zod::InquiryProfile::fromText("0: 00 00 02 00 05\n3: 1FF\n"), std::runtime_error);
    EXPECT_THROW(emu::zod::InquiryProfile::fromText("2000: 01\n"), std::runtime_error);
    EXPECT_THROW(emu::zod::InquiryProfile::fromText("12 34\n"), std::runtime_error);
}

TEST(SimNvm, Version2HeaderRecordAndSerial) {
    InProcessScanner s;
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.read(0x0069, 5, &d).good());
    // After the control ID comes version 2, then the record length in two bytes: 01 06 is 262, the
    // size the next read asks for.
    EXPECT_EQ(hexOf(d), "4B 53 02 01 06 ");
    ASSERT_TRUE(s.host.read(0x0069, 262, &d).good());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&d[51])), "ZOD50EMU0001");
    EXPECT_EQ((d[33] << 8) | d[34], 1);  // born month, one byte later than version 1
}

TEST(SimNvm, Version1HeaderHasByteSize) {
    Zod50Options o;
    o.nvmVersion = 1;
    InProcessScanner s(o);
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.read(0x0069, 5, &d).good());
    EXPECT_EQ(d[2], 1);
    // Version 1 gives its length in one byte, where version 2 takes two. The fields behind it
    // therefore sit one byte earlier, the serial at 50 instead of 51.
    EXPECT_EQ(d[3], 132);
    ASSERT_TRUE(s.host.read(0x0069, 132, &d).good());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&d[50])), "ZOD50EMU0001");
}

TEST(SimNvm, WholeWriteIsReadBackAndPersisted) {
    std::string path = tempPath("nvm");
    // A file left under this name could otherwise supply the record the first device starts from.
    std::remove(path.c_str());
    Zod50Options o;
    o.nvmFile = path;
    {
        // The inner scope destroys this scanner before the second one is built, so the changed
        // month can reach the second one only through the file.
        InProcessScanner s(o);
        std::vector<uint8_t> rec;
        ASSERT_TRUE(s.host.read(0x0069, 262, &rec).good());
        // Whole write: record bytes 5-260 travel at block bytes 7-262.
        std::vector<uint8_t> block(263, 0);
        // Bytes 2 to 4 hold version 2 and the block's own length, 0x0107 = 263.
        block[2] = 2;
        block[3] = 0x01;
        block[4] = 0x07;
        block[5] = 0x00;
        block[6] = 0x14;
        // Block byte 7 takes record byte 5 and block byte 262 takes record byte 260. The record's
        // five header bytes and its last byte, 261, are not sent.
        for (size_t k = 7; k < 263; ++k) block[k] = rec[k - 2];
        // The + 2 turns a record offset into a block offset. The month must be set after the copy
        // loop, which would otherwise put the old value back.
        block[39 + 2] = 0x00;
        block[40 + 2] = 0x07;  // first-scan month 7
        ASSERT_TRUE(s.host.send(0x0085, block).good());
    }
    InProcessScanner again(o);
    std::vector<uint8_t> rec;
    ASSERT_TRUE(again.host.read(0x0069, 262, &rec).good());
    EXPECT_EQ(rec[40], 7);
    std::remove(path.c_str());
}

TEST(SimNvm, TagWriteAndRead) {
    InProcessScanner s;
    // Tag 3: first-scan date month, day, year.
    ASSERT_TRUE(s.host.send(0x0102, {0, 0, 1, 6, 0, 12, 0, 19, 0x07, 0xEA}).good());
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.read(0x0102, 10, &d).good());
    // The type is 0x0100 plus the tag less one, so tag 3 is 0x0102. The reply carries the control
    // ID, 01, a payload length of 6 and three big-endian values: 000C is 12, 0013 is 19 and 07EA
    // is 2026.
    EXPECT_EQ(hexOf(d), "4B 53 01 06 00 0C 00 13 07 EA ");
    ASSERT_TRUE(s.host.read(0x0069, 262, &d).good());
    // The tag and the whole record are two views of the same data: the tag's month appears as the
    // low byte at record offset 40.
    EXPECT_EQ(d[40], 12);
    // Tags above 10 exist only in version 2; 23 never.
    Zod50Options v1;
    v1.nvmVersion = 1;
    InProcessScanner old(v1);
    // Type 0x010A is tag 11, the first one a version 1 device must refuse.
    Result r = old.host.read(0x010A, 8, &d);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.sense.ascq, 0x2600);
}

struct BadWindow {
    const char* what;
    // Called twice per case, before and after the window is encoded, so one function can change
    // either the fields or the finished bytes. The lambdas capture nothing, which lets them
    // convert to a plain function pointer.
    void (*change)(WindowSpec&, std::vector<uint8_t>&);
};

TEST(SimWindow, RefusedWindowsGiveParameterErrorAndViolation) {
    const BadWindow cases[] = {
        {"resolution above optical", [](WindowSpec& w, std::vector<uint8_t>&) { w.res = 1200; }},
        {"resolution below minimum", [](WindowSpec& w, std::vector<uint8_t>&) { w.res = 50; }},
        {"wider than the feeder", [](WindowSpec& w, std::vector<uint8_t>&) { w.width = 2600; }},
        {"grey 16 not offered", [](WindowSpec& w, std::vector<uint8_t>&) { w.imageType = 0x20; }},
        {"JPEG grey with a colour sub-format",
         [](WindowSpec& w, std::vector<uint8_t>&) {
             w.imageType = 0x10;
             w.format = 4;
             w.subFormat = 3;
         }},
        {"bytes per line wrong", [](WindowSpec&, std::vector<uint8_t>& d) { if (!d.empty()) d[38] ^= 1; }},
        {"base resolution 200", [](WindowSpec&, std::vector<uint8_t>& d) { if (!d.empty()) d[6] = 200; }},
        {"transparency unit", [](WindowSpec& w, std::vector<uint8_t>&) { w.method = 2; }},
    };
    for (const auto& c : cases) {
        // A new scanner for each case starts the violation count at zero.
        InProcessScanner s;
        WindowSpec w;
        std::vector<uint8_t> probe;
        // The vector is still empty here, so the cases that patch bytes do nothing yet; hence
        // their check for empty.
        c.change(w, probe);
        std::vector<uint8_t> data = s.host.windowBytes(w);
        // Now the byte patches take effect. Changing the fields a second time has no influence, as
        // the window is already encoded.
        c.change(w, data);
        // The block is built by hand because setWindow() encodes the window itself and would lose
        // the patched bytes.
        auto b = s.host.block(0xE4);
        b[10] = 96;
        Result r = s.host.run(b, nullptr, 0, data);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.sense.key, 5) << c.what;
        EXPECT_EQ(r.sense.ascq, 0x2600) << c.what;
        // run() sends a sense request after the refusal, and that request must not count as a
        // second violation.
        EXPECT_EQ(s.device->violations().size(), 1u) << c.what;
    }
    // The unchanged default window must pass, which shows that the refusals above come from the
    // one change in each case.
    InProcessScanner ok;
    EXPECT_TRUE(ok.host.setWindow(WindowSpec{}).good());
    EXPECT_TRUE(ok.device->violations().empty());
}

// A feeder window may extend past the feeder's area by the overscan the
// inquiry offers (the host adds it when it crops), and no further.
TEST(SimWindow, FeederWindowMayReachIntoTheOfferedOverscan) {
    const auto profile = emu::zod::InquiryProfile::builtinZod50();
    // The built-in inquiry offers 30 base units at the head and 30 at the tail.
    const uint32_t overscan = profile.feederOverscan(true);
    // With no overscan the first two rows below would be the same length and the tolerance would
    // go untested.
    ASSERT_GT(overscan, 0u);
    EXPECT_EQ(overscan, 60u);
    struct Case {
        uint32_t length;
        bool accepted;
    } cases[] = {{profile.feederMaxLength(), true},
                 {profile.feederMaxLength() + overscan, true},
                 {profile.feederMaxLength() + overscan + 1, false}};
    for (const auto& c : cases) {
        InProcessScanner s;
        WindowSpec w;
        w.length = c.length;
        EXPECT_EQ(s.host.setWindow(w).good(), c.accepted) << c.length;
        // The log must agree with the status: a violation when the window is refused and none when
        // it is accepted.
        EXPECT_EQ(s.device->violations().empty(), c.accepted) << c.length;
    }
}

TEST(SimStrictness, ForeignControlIdIsRefused) {
    InProcessScanner s;
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.read(0x00A0, 5, &d).good());  // learns 4B53
    s.host.setCtrlId(0x1234);
    Result r = s.host.read(0x00A0, 5, &d);
    EXPECT_TRUE(r.ctrlIdMatched);  // the status echoes the block, so the host sees why
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.sense.ascq, 0x2C02);
    // The sense request that run() sends by itself carries the foreign ID too, yet the count must
    // stay at one.
    EXPECT_EQ(s.device->violations().size(), 1u);
    // A new host session may use another control ID.
    s.device->sessionStarted();
    // The host still uses 0x1234, so success here shows that the new session dropped the ID
    // learned before.
    EXPECT_TRUE(s.host.read(0x00A0, 5, &d).good());
}

TEST(SimStrictness, ProtocolFaultsTable) {
    struct Case {
        const char* what;
        uint16_t ascq;
        Result (*run)(HostSession&);
    };
    const Case cases[] = {
        {"image read without a reserve", 0x2C02,
         [](HostSession& h) {
             std::vector<uint8_t> d;
             // The window is set first, so that the missing reserve is what the image read fails
             // on.
             h.setWindow(WindowSpec{});
             return h.read(0x0000, 4096, &d);
         }},
        {"lamp read of the wrong length", 0x1A00,
         [](HostSession& h) {
             std::vector<uint8_t> d;
             return h.read(0x00A0, 6, &d);
         }},
        {"unknown opcode", 0x2000, [](HostSession& h) { return h.run(h.block(0x12), nullptr, 0); }},
        {"unknown data type", 0x2600,
         [](HostSession& h) {
             std::vector<uint8_t> d;
             return h.read(0x7777, 8, &d);
         }},
        {"gamma block of the wrong length", 0x1A00,
         [](HostSession& h) { return h.send(0x0081, std::vector<uint8_t>(100, 0)); }},
        {"imprinter command without an imprinter", 0x2600,
         [](HostSession& h) { return h.send(0x020D, {0, 0, 1, 0, 0, 0, 8, 1}); }},
    };
    for (const auto& c : cases) {
        InProcessScanner s;
        Result r = c.run(s.host);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.sense.ascq, c.ascq) << c.what;
        EXPECT_FALSE(s.device->violations().empty()) << c.what;
    }
}

TEST(SimStrictness, TypedReplyCarriesControlIdEvenWhenRefused) {
    InProcessScanner s;
    std::vector<uint8_t> d;
    Result r = s.host.read(0x00B2, 9, &d);
    EXPECT_EQ(r.status, 2);
    // run() fills the buffer with 0xEE before the exchange, so these two bytes can only have come
    // from the device, although it refused the read.
    EXPECT_EQ(d[0], 0x4B);
    EXPECT_EQ(d[1], 0x53);
}

TEST(SimCalibration, NotNeededSaysSo) {
    InProcessScanner s;
    s.host.setWindow(WindowSpec{});
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.read(0x0060, 36, &d).good());
    // Byte 8 is 3 when no calibration is needed; the full pass in the next test expects another
    // value.
    EXPECT_EQ(d[8], 3);
}

TEST(SimCalibration, FullPassTakesThreeGainBlocksForColour) {
    Zod50Options o;
    o.calibration = emu::zod::CalibrationMode::Full;
    InProcessScanner s(o);
    WindowSpec w;
    // 240 * 100 / 300 gives 80, already a multiple of 8, so windowBytes() does not round it down.
    w.width = 240;  // 80 pixels at 100 dpi
    ASSERT_TRUE(s.host.setWindow(w).good());
    std::vector<uint8_t> info, samples;
    ASSERT_TRUE(s.host.read(0x0060, 36, &info).good());
    uint32_t width = (info[4] << 8) | info[5];
    EXPECT_EQ(width, 80u);
    EXPECT_NE(info[8], 3);
    EXPECT_EQ(info[9] & 1, 1);  // a gain block per colour
    // The samples follow a 5-byte header; bytes 6 and 7 multiplied by the width give their size in
    // bytes.
    uint32_t len = info[7] * info[6] * width + 5;
    ASSERT_TRUE(s.host.read(0x0062, len, &samples).good());
    // Samples travel low byte first, unlike the big-endian fields of the info block.
    uint16_t level = uint16_t(samples[5] | (samples[6] << 8));
    uint16_t target = uint16_t((info[13] << 8) | info[14]);
    // The gain is target over level in units of 1/4194304 (2 to the power of 22), rounded down:
    // target 500 and level 40000 give 52428. The product needs 64 bits from a target of 1024 on.
    // Only 16 bits are sent below, so the final comparison also needs a ratio under 1/64.
    uint32_t gain = uint32_t(uint64_t(target) * 4194304 / level);
    for (int channel = 0; channel < 3; ++channel) {
        // Seven header bytes come before two bytes per pixel, 167 bytes for 80 pixels.
        std::vector<uint8_t> block(2 * width + 7, 0);
        for (uint32_t i = 0; i < width; ++i) {
            block[7 + 2 * i] = uint8_t(gain);
            block[8 + 2 * i] = uint8_t(gain >> 8);
        }
        ASSERT_TRUE(s.host.send(0x0082, block).good());
    }
    // The three blocks go out under the same type and must add up to 240 gains, not replace one
    // another.
    EXPECT_EQ(s.device->calibrationGains().size(), 3u * width);
    EXPECT_EQ(s.device->calibrationGains()[0], gain);
    Result r = s.host.send(0x0082, std::vector<uint8_t>(10, 0x40));
    EXPECT_EQ(r.sense.ascq, 0x1A00);
}

TEST(SimCalibration, DeviceCalibrationRunsItsPasses) {
    InProcessScanner s;
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.read(0x006F, 8, &d).good());
    EXPECT_EQ(d[7], 1);
    ASSERT_TRUE(s.host.send(0x0060, {0, 0, 0, 8, 0, 0, 0, 0}).good());
    int busy = 0;
    // The limit of ten polls keeps a device that stays busy from hanging the test; the check of
    // byte 7 at the end would then fail.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(s.host.read(0x006D, 8, &d).good());
        if (!d[4]) break;
        ++busy;
    }
    EXPECT_GT(busy, 0);
    ASSERT_TRUE(s.host.read(0x006F, 8, &d).good());
    // Byte 7 was 1 before the calibration and must drop to 0 once it has run.
    EXPECT_EQ(d[7], 0);
}

TEST(SimButtons, PressIsReportedOnce) {
    InProcessScanner s;
    s.device->pressButton(2, 5);
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.read(0x00A1, 20, &d).good());
    EXPECT_EQ(d[4], 1);
    EXPECT_EQ(d[5], 2);
    EXPECT_EQ(d[10], 5);
    // The first read takes the press away, so the second finds none.
    ASSERT_TRUE(s.host.read(0x00A1, 20, &d).good());
    EXPECT_EQ(d[4], 0);
    uint8_t report[8];
    // Both ways of reporting share the press: once fetched by command, it must not turn up again
    // as an interrupt report.
    EXPECT_FALSE(s.device->takeInterruptReport(report));
    s.device->pressButton(1);
    ASSERT_TRUE(s.device->takeInterruptReport(report));
    EXPECT_EQ(report[0], 1);
    EXPECT_EQ(report[1], 1);
}

TEST(SimImprinter, ProbeAndSettingsWhenAttached) {
    Zod50Options o;
    o.imprinter = true;
    InProcessScanner s(o);
    std::vector<uint8_t> d;
    ASSERT_TRUE(s.host.inquiry(&d).good());
    EXPECT_TRUE(d[97] & 0x04);
    ASSERT_TRUE(s.host.read(0x0200, 71, &d).good());
    EXPECT_EQ(d[7] & 3, 3);
    ASSERT_TRUE(s.host.read(0x0201, 71, &d).good());
    // The same bytes are refused in ProtocolFaultsTable, where no imprinter is attached.
    EXPECT_TRUE(s.host.send(0x020D, {0, 0, 1, 0, 0, 0, 8, 1}).good());
    EXPECT_EQ(s.device->storedSend(0x020D).at(7), 1);
}

TEST(SimTrace, RecordsBlocksStatusAndSense) {
    std::string path = tempPath("trace");
    // Lines left by an earlier run could satisfy the searches below.
    std::remove(path.c_str());
    Zod50Options o;
    o.tracePath = path;
    emu::zod::ScannerDevice dev(o);
    // The link takes a shared pointer but the device lives on the stack, so the deleter does
    // nothing. The device is declared first and therefore outlives the link.
    emu::InProcessLink link(std::shared_ptr<emu::zod::ScannerDevice>(&dev, [](auto*) {}));
    // The host is wired up by hand because the fixture would give the device another trace through
    // setTrace().
    HostSession h([&](const uint8_t b[12], uint8_t* in, uint32_t n, const uint8_t* out, uint32_t m,
                      uint8_t st[3]) { return link.exchange(b, in, n, out, m, st); },
                  kCtrlId);
    std::vector<uint8_t> d;
    h.mediaCheck(&d);
    h.reserve(0);  // no window yet: refused
    // The device is still alive here, so its lines must reach the file as they are made and not
    // only when it is destroyed.
    std::ifstream f(path);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("CMD E8 4B 53 00 00 00 00 00 00 00 05 00 DATA I 5 STATUS 0"), std::string::npos) << all;
    EXPECT_NE(all.find("VIOLATION"), std::string::npos) << all;
    EXPECT_NE(all.find("SENSE key=5 asc/ascq=2C02"), std::string::npos) << all;
    std::remove(path.c_str());
}

}  // namespace
