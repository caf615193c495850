// The block-command variant of the device class and the image-read ring,
// driven directly (the driver itself never creates them): sense codes, the
// window block, the exchange with its status byte, and the reader thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <thread>

#include "base/ksmfp_error.h"
#include "log_capture.h"
#include "protocol/doc_scanner_calibration.h"
#include "protocol/doc_scanner_window.h"
#include "protocol/ksmfp_driver_by_doc_scanner.h"
#include "protocol/read_image_thread.h"
#include "protocol/sense_translation.h"
#include "scripted_link.h"
#include "streams/ksmfp_tag_stream.h"
#include "usb/usb_io_file.h"

using namespace ksmfp::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Queues exact device answers behind a real driver object, then checks what the driver returns and
// which command blocks it sent. In BlockDevice each 10-byte block takes the next queued answer, so
// a test must queue its answers in the order the driver will ask. The calibration tests build
// format and sample replies and read the resulting gains from the last transfer sent. The ring
// tests swap the device for a driver that reads from memory, used by the reader thread while the
// test thread consumes the blocks.
Bytes sense(std::uint16_t key, std::uint8_t byte2 = 0, std::uint32_t residue = 0) {
    Bytes s(24, 0);
    s[0] = 0xF0;  // 0x70 with the valid bit
    s[2] = byte2;
    s[4] = static_cast<std::uint8_t>(residue >> 24);
    s[5] = static_cast<std::uint8_t>(residue >> 16);
    s[6] = static_cast<std::uint8_t>(residue >> 8);
    s[7] = static_cast<std::uint8_t>(residue);
    s[13] = static_cast<std::uint8_t>(key >> 8);
    s[14] = static_cast<std::uint8_t>(key);
    return s;
}

struct SenseCase {
    std::uint16_t key;
    std::uint8_t byte2;
    std::uint32_t code;
};

class Sense : public ::testing::TestWithParam<SenseCase> {};

TEST_P(Sense, TranslatesToTheByteCode) {
    const SenseCase& c = GetParam();
    EXPECT_EQ(ksmfp::TranslateSenseData(sense(c.key, c.byte2).data()), c.code) << std::hex << c.key;
}

// Key 0x8004 appears four times because byte 2 can decide the result: 184 when it is zero, but
// 159, 101 or 158 for the other values here. The keys 0x8109 and 0x1234 both end in 123.
INSTANTIATE_TEST_SUITE_P(Cases, Sense,
                         ::testing::Values(SenseCase {0x0000, 0, 0}, SenseCase {0x0006, 0, 129},
                                           SenseCase {0x1501, 0, 10}, SenseCase {0x2601, 0, 116},
                                           SenseCase {0x8007, 0, 154}, SenseCase {0x8002, 0, 104},
                                           SenseCase {0x8004, 0, 184}, SenseCase {0x8009, 0, 2025},
                                           SenseCase {0x8105, 0, 205}, SenseCase {0x8109, 0, 123},
                                           SenseCase {0x1234, 0, 123}, SenseCase {0x8004, 0x0B, 159},
                                           SenseCase {0x8004, 0x02, 101}, SenseCase {0x8004, 0x45, 158}));

// Only byte 0 changes between the two checks. With 0x71 the key 0x8004 is still in the data but
// must be ignored, while 0x7F is translated just like the 0xF0 that the helper writes.
TEST(Sense, OtherResponseCodesCarryNoError) {
    Bytes s = sense(0x8004);
    s[0] = 0x71;
    EXPECT_EQ(ksmfp::TranslateSenseData(s.data()), 0u);
    s[0] = 0x7F;
    EXPECT_EQ(ksmfp::TranslateSenseData(s.data()), 184u);
}

// The first byte is widened before the shift, because shifting a promoted int by 24 would run into
// its sign bit for values from 0x80 up.
std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Positions and sizes are sent in 1/1200 inch whatever the resolution: 100 pixels at 300 dpi
// become 100 x 1200 / 300 = 400, and 50 lines at 600 dpi become 100. The two resolutions differ so
// that a mix-up of the axes shows. The length field counts the 76 bytes after the 8-byte head, 84
// in all.
TEST(DocScannerWindow, BlockOfADuplexColourWindow) {
    KSMFP_ScanWindow w {};
    w.XRes = 300;
    w.YRes = 600;
    w.XStart = 30;
    w.YStart = 60;
    w.Width = 100;
    w.Length = 50;
    w.MaxPaperLength = 4200;
    w.ImageSource = 3;
    w.ImageMode = 5;
    w.ADFCapability = 4;
    w.PagesPerJob = 2;
    auto b = ksmfp::buildDocScannerWindow(w);
    EXPECT_EQ(b[6] << 8 | b[7], 76);
    const std::uint8_t* d = b.data() + 8;
    EXPECT_EQ(d[2] << 8 | d[3], 300);
    EXPECT_EQ(d[4] << 8 | d[5], 600);
    EXPECT_EQ(be32(d + 8), 120u);   // 30 px at 300 dpi
    EXPECT_EQ(be32(d + 12), 120u);  // 60 lines at 600 dpi
    EXPECT_EQ(be32(d + 16), 400u);
    EXPECT_EQ(be32(d + 20), 100u);
    EXPECT_EQ(d[27], 5);
    EXPECT_EQ(d[28], 8);
    EXPECT_EQ(d[38] << 8 | d[39], 4200);
    EXPECT_EQ(d[46], 0xC0 | 0x20);
    EXPECT_EQ(d[50] << 8 | d[51], 300);  // 3 x Width
    EXPECT_EQ(d[52] << 8 | d[53], 100);  // both sides
    EXPECT_EQ(d[62], 0x40 | 0x04);
    EXPECT_EQ(d[67], 2);
    EXPECT_EQ(d[56] << 8 | d[57], 100);
}

// A device that answers 10-byte command blocks: per block, the IN answers
// queued by the test (data, then the status byte).
struct BlockDevice {
    std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
    std::deque<std::vector<Bytes>> answers;  // per command block: the IN transfers
    std::vector<Bytes> blocks;
    std::unique_ptr<USBIOFile> io;

    // The callback keeps a pointer to this object, so a BlockDevice must stay where it was built
    // and must not be copied or moved.
    BlockDevice() {
        state->onData = [this](const Bytes& b, ScriptState& s) {
            // Only the length tells a command from data, so a test must not make the driver send
            // exactly 10 bytes of data.
            if (b.size() != 10) return;  // data of a send command
            blocks.push_back(b);
            // The block is recorded before this check, so a command without a queued answer still
            // counts in blocks.
            if (answers.empty()) return;
            for (auto& chunk : answers.front()) s.queue(chunk);
            answers.pop_front();
        };
        io = std::make_unique<USBIOFile>(0x3F10, 0x0210, std::make_unique<ScriptedLink>(state));
        io->setReadPauseMs(0);
    }
    void answer(std::vector<Bytes> ins) { answers.push_back(std::move(ins)); }
};

const Bytes kGood = {0};
// After this status the driver asks for sense data, so a test that queues it normally queues a
// sense answer next.
const Bytes kCheck = {2};

// The page ends 100 bytes short of the 500 asked for. The sense data carries that residue, and 500
// - 100 = 400 is returned. Key 0x8004 with byte 2 at zero is thus no exception here but warning 3,
// which tells the caller that the page is complete.
TEST(DocScannerVariant, EndOfPageReportsWhatArrived) {
    BlockDevice dev;
    KSMFP_Driver_byDocScanner d(dev.io.get());
    Bytes part(400, 7);
    dev.answer({part, {}, kCheck});
    dev.answer({sense(0x8004, 0, 100), kGood});
    Bytes buf(500, 0);
    EXPECT_EQ(d.ReadImage(buf.data(), 500), 400u);
    EXPECT_EQ(d.lastWarningStatusCode(), 3u);
    EXPECT_EQ(d.residue(), 100u);
    ASSERT_EQ(dev.blocks.size(), 2u);
    EXPECT_EQ(dev.blocks[0][0], 0x28);
    // The transfer length is spread over bytes 6 to 8, highest first, so byte 8 holds only the low
    // part of 500, which is 0xF4.
    EXPECT_EQ(dev.blocks[0][8], 500 & 0xFF);
    EXPECT_EQ(dev.blocks[1][0], 0x03);
    EXPECT_EQ(dev.blocks[1][4], 24);
}

TEST(DocScannerVariant, SenseErrorIsThrownWithItsCode) {
    BlockDevice dev;
    KSMFP_Driver_byDocScanner d(dev.io.get());
    dev.answer({kCheck});
    dev.answer({sense(0x8002), kGood});
    try {
        d.ReserveUint();
        FAIL() << "no error";
    } catch (const KSMFP_Error& e) {
        EXPECT_EQ(e.getErrorStatusCode(), 104u);
    }
}

TEST(DocScannerVariant, BusyOrUnreadableSenseIsNotSuccess) {
    BlockDevice dev;
    KSMFP_Driver_byDocScanner d(dev.io.get());
    dev.answer({{8}});  // busy
    EXPECT_THROW(d.TestUint(), KSMFP_Error);
    dev.answer({kCheck});
    // The sense bytes look valid, but their own status is a failure; the call must still throw.
    dev.answer({sense(0x8002), {2}});  // the request sense fails too
    EXPECT_THROW(d.TestUint(), KSMFP_Error);
}

// The inquiry is read twice: first the head, whose byte 4 gives the number of bytes that follow,
// then the whole. Here 5 + 133 = 138 is the length the second command must ask for.
TEST(DocScannerVariant, LongestInquiryStaysInItsCopy) {
    BlockDevice dev;
    KSMFP_Driver_byDocScanner d(dev.io.get());
    Bytes head = {0x06, 0, 0, 0, 133};
    Bytes full(138, 0x41);
    full[4] = 133;
    std::memcpy(full.data() + 8, "KESTOVA ", 8);
    dev.answer({head, kGood});
    dev.answer({full, kGood});
    Bytes size(8, 0);
    d.ReadDeviceInformation(size.data(), 1, 8);
    ASSERT_EQ(dev.blocks.size(), 2u);
    EXPECT_EQ(dev.blocks[1][4], 138);
    EXPECT_EQ(std::memcmp(d.inquiry() + 8, "KESTOVA ", 8), 0);
    std::uint64_t length = 0;
    std::memcpy(&length, size.data(), 8);
    EXPECT_GT(length, 0u);
}

// A first call with 1 as second argument yields just the size, without an answer from the device;
// the second call reads the 128-byte record and converts it into a stream of exactly that size.
// The 15 minutes in the record come out as 15 x 60 = 900 seconds.
TEST(DocScannerVariant, NvramBecomesATagStreamOfItsSize) {
    BlockDevice dev;
    KSMFP_Driver_byDocScanner d(dev.io.get());
    Bytes size(8, 0);
    d.ReadNVRAM(size.data(), 1, 8);
    EXPECT_EQ(size[0] | size[1] << 8, 389);
    Bytes record(128, 0);
    std::memcpy(record.data() + 46, "SN-0001", 7);
    record[70] = 15;  // power saving, minutes
    dev.answer({record, kGood});
    // Filled with a value other than zero, so that bytes the conversion fails to write do not pass
    // for zeros.
    Bytes stream(389, 0xEE);
    d.ReadNVRAM(stream.data(), 0, 389);
    KSMFP_TagStream s(stream.data(), stream.size());
    EXPECT_EQ(s.getTagNumber(), 23u);
    std::uint32_t n = 0;
    ASSERT_TRUE(s.searchbyTagIndex(0x10011, &n));
    std::uint64_t v = 0;
    s.LoadQWORD(&v, n, 0);
    EXPECT_EQ(v, 900u);
}

// With n values, n / 8 are dropped at each end, rounded down, and the mean is rounded down too. In
// the last case the two zeros and two 255s go, leaving 780 / 12 = 65. An empty list gives 0
// instead of a division by zero.
TEST(DocScannerCalibration, BubbleSortDropsAnEighthAtEachEnd) {
    struct Case {
        Bytes values;
        std::uint32_t mean;
    };
    const Case cases[] = {
        {{}, 0},
        {{7}, 7},
        {{9, 1, 8, 2, 7, 3, 6}, 5},              // fewer than eight: nothing dropped, 36 / 7
        {{9, 1, 8, 2, 7, 3, 6, 250}, 5},         // 1 and 250 dropped: 35 / 6
        {Bytes(16, 40), 40},
        {{0, 0, 255, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, 65},  // two dropped at each end
    };
    for (const Case& c : cases) {
        // The function sorts in place, so it works on a copy of the constant case.
        Bytes v = c.values;
        EXPECT_EQ(ksmfp::BubbleSort(v.data(), static_cast<std::uint32_t>(v.size())), c.mean) << v.size();
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    }
}

// The sample lines as the device sends them: a 5-byte head, then row after
// row of `columns` samples of `bytes` bytes each (16-bit: a noise low byte,
// then the value).
Bytes sampleLines(const std::vector<Bytes>& rows, unsigned bytes) {
    // The head is filled with 0xA5 and the low bytes below with 0xFF, so a reader that fails to
    // skip the head or takes the wrong byte of a sample gets clearly wrong levels.
    Bytes out(5, 0xA5);
    for (const Bytes& row : rows)
        for (std::uint8_t v : row) {
            if (bytes == 2) out.push_back(0xFF);
            out.push_back(v);
        }
    return out;
}

Bytes calibrationFormat(std::uint8_t bytes, std::uint8_t lines, std::uint8_t flags, std::uint16_t pixels,
                        std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    // Byte 4 set to 1 asks for calibration. As the tests below use the flags, 0x02 adds a pass of
    // dark lines, 0x01 orders the values plane by plane, and 0x08 makes the samples colour even
    // for a grey window. The pixel count and the three targets are stored high byte first.
    Bytes f(34, 0);
    f[4] = 1;
    f[6] = bytes;
    f[7] = lines;
    f[9] = flags;
    f[10] = static_cast<std::uint8_t>(pixels >> 8);
    f[11] = static_cast<std::uint8_t>(pixels);
    const std::uint16_t targets[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        f[13 + 2 * c] = static_cast<std::uint8_t>(targets[c] >> 8);
        f[14 + 2 * c] = static_cast<std::uint8_t>(targets[c]);
    }
    return f;
}

std::vector<std::uint32_t> words(const Bytes& b, std::size_t from, std::size_t count) {
    // Reads the values the driver sends, which are 16 bits wide with the low byte first, unlike
    // the fields of the format block. The start is a byte offset, the count is in words.
    std::vector<std::uint32_t> w;
    for (std::size_t i = 0; i < count; ++i) w.push_back(b[from + 2 * i] | b[from + 2 * i + 1] << 8);
    return w;
}

// Mode 4 gives grey samples and mode 5 colour ones; nothing else in the window varies between the
// calibration tests.
KSMFP_ScanWindow calibrationWindow(std::uint16_t mode) {
    KSMFP_ScanWindow w {};
    w.XRes = w.YRes = 300;
    w.Width = 16;
    w.Length = 10;
    w.ImageMode = mode;
    return w;
}

// The type code, transfer length and direction of every block sent.
struct SeenBlock {
    std::uint8_t opcode, type;
    std::uint32_t length;
};

std::vector<SeenBlock> seen(const BlockDevice& dev) {
    std::vector<SeenBlock> out;
    for (const Bytes& b : dev.blocks)
        out.push_back({b[0], b[2], std::uint32_t(b[6]) << 16 | b[7] << 8 | b[8]});
    return out;
}

// Five exchanges follow from one call: window, format, dark lines, white lines, and the values
// sent back. A column's level is its mean over the rows: white 210 less dark 10 leaves 200, and
// 240 x 16384 / 200 = 19660.8 is cut to 19660. A gain of 1.0 is therefore 16384.
TEST(DocScannerCalibration, GreyDarkAndWhiteLinesGiveTheGains) {
    BlockDevice dev;
    KSMFP_Driver_byDocScanner d(dev.io.get());
    dev.answer({kGood});  // the window
    dev.answer({calibrationFormat(1, 4, 0x02, 4, 0, 240, 0), kGood});
    // Four columns over four rows: dark levels 10, 0, 5, 0.
    dev.answer({sampleLines({{10, 0, 5, 0}, {12, 0, 5, 0}, {8, 0, 5, 0}, {10, 0, 5, 0}}, 1), kGood});
    // White: 210 (level 200), 100, 5 (no light above the dark), 250 (brighter than the target).
    dev.answer({sampleLines({{208, 100, 5, 250}, {212, 100, 5, 250}, {210, 100, 5, 250}, {210, 100, 5, 250}}, 1), kGood});
    dev.answer({kGood});  // the calibration values
    KSMFP_ScanWindow w = calibrationWindow(4);
    d.SendScanWindow(&w);

    auto blocks = seen(dev);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].opcode, 0x24);
    EXPECT_EQ(blocks[0].length, 84u);
    EXPECT_EQ(blocks[1].opcode, 0x28);
    EXPECT_EQ(blocks[1].type, 0x60);
    EXPECT_EQ(blocks[1].length, 34u);
    EXPECT_EQ(blocks[2].type, 0x66);
    // The 5-byte head plus 4 columns x 4 rows x 1 byte.
    EXPECT_EQ(blocks[2].length, 5u + 16);
    EXPECT_EQ(blocks[3].type, 0x61);
    EXPECT_EQ(blocks[3].length, 5u + 16);
    EXPECT_EQ(blocks[4].opcode, 0x2A);
    EXPECT_EQ(blocks[4].type, 0x82);
    ASSERT_EQ(blocks[4].length, 7u + 4 * 4);

    // The last transfer is the data of the send command: 7 zero bytes, then the four dark levels
    // from byte 7, then the four gains from byte 15.
    const Bytes& sent = dev.state->outs.back();
    ASSERT_EQ(sent.size(), 7u + 16);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 7), Bytes(7, 0));
    EXPECT_EQ(words(sent, 7, 4), (std::vector<std::uint32_t> {10, 0, 5, 0}));
    // 240 x 16384 / 200 and / 100; none above the dark gets the largest
    // gain; brighter than the target keeps 1.0.
    EXPECT_EQ(words(sent, 15, 4), (std::vector<std::uint32_t> {19660, 39321, 65535, 16384}));
}

// Three lines in the format mean one row for each colour. The samples arrive as red, green, blue
// per pixel, but flag 0x01 wants both reds first, then both greens, then both blues. Green of the
// second pixel needs 220 / 55 = 4.0, or 65536, which does not fit 16 bits and is held at 65535.
TEST(DocScannerCalibration, ColourGainsGoPlaneByPlaneWhenAsked) {
    BlockDevice dev;
    KSMFP_Driver_byDocScanner d(dev.io.get());
    dev.answer({kGood});
    dev.answer({calibrationFormat(2, 3, 0x01, 2, 200, 220, 240), kGood});
    // One row of two pixels, red, green, blue next to each other, 16-bit.
    dev.answer({sampleLines({{100, 110, 120, 200, 55, 80}}, 2), kGood});
    dev.answer({kGood});
    KSMFP_ScanWindow w = calibrationWindow(5);
    d.SendScanWindow(&w);

    auto blocks = seen(dev);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[2].type, 0x62);  // colour lines, no dark lines
    EXPECT_EQ(blocks[2].length, 5u + 3 * 2 * 2);
    ASSERT_EQ(blocks[3].type, 0x82);
    const Bytes& sent = dev.state->outs.back();
    ASSERT_EQ(sent.size(), 7u + 4 * 6);
    // Without dark lines the six offsets are zero, yet they are still sent, so the gains start at
    // 7 + 6 x 2 = 19.
    EXPECT_EQ(words(sent, 7, 6), std::vector<std::uint32_t>(6, 0));
    // Red 200/100, 200/200; green 220/110, 220/55; blue 240/120, 240/80.
    EXPECT_EQ(words(sent, 19, 6), (std::vector<std::uint32_t> {32768, 16384, 32768, 65535, 32768, 49152}));
}

// The window says grey, but the format flag wins: the driver reads colour lines and sends three
// values for the single pixel. The gains are 100 / 50 = 2.0, 100 / 100 = 1.0 and 100 / 25 = 4.0,
// the last again held at 65535.
TEST(DocScannerCalibration, FormatFlagMakesGreyWindowSamplesColour) {
    BlockDevice dev;
    KSMFP_Driver_byDocScanner d(dev.io.get());
    dev.answer({kGood});
    dev.answer({calibrationFormat(1, 3, 0x08, 1, 100, 100, 100), kGood});
    dev.answer({sampleLines({{50, 100, 25}}, 1), kGood});
    dev.answer({kGood});
    KSMFP_ScanWindow w = calibrationWindow(4);
    d.SendScanWindow(&w);
    auto blocks = seen(dev);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[2].type, 0x62);
    // Interleaved as sampled: red, green, blue of the one pixel.
    EXPECT_EQ(words(dev.state->outs.back(), 13, 3), (std::vector<std::uint32_t> {32768, 16384, 65535}));
}

// Each case must stop after two commands, the window and the format read, so an unusable format is
// refused before any sample is requested. In the last case 2 x 255 x 65535 is over 33 million
// bytes, while the 3-byte length field ends at 16777215.
TEST(DocScannerCalibration, NothingMoreWithoutARequestOrWithAnUnusableFormat) {
    struct Case {
        const char* name;
        Bytes format;
        bool throws;
    };
    Bytes notAsked = calibrationFormat(1, 4, 0, 4, 0, 240, 0);
    notAsked[4] = 0;
    const Case cases[] = {
        {"not asked", notAsked, false},
        {"three-byte samples", calibrationFormat(3, 4, 0, 4, 0, 240, 0), true},
        {"no pixels", calibrationFormat(1, 4, 0, 0, 0, 240, 0), true},
        {"colour under three lines", calibrationFormat(1, 2, 0x08, 4, 0, 240, 0), true},
        {"more than one command moves", calibrationFormat(2, 255, 0, 65535, 0, 240, 0), true},
    };
    for (const Case& c : cases) {
        BlockDevice dev;
        KSMFP_Driver_byDocScanner d(dev.io.get());
        dev.answer({kGood});
        dev.answer({c.format, kGood});
        KSMFP_ScanWindow w = calibrationWindow(4);
        if (c.throws)
            EXPECT_THROW(d.SendScanWindow(&w), KSMFP_Error) << c.name;
        else
            EXPECT_NO_THROW(d.SendScanWindow(&w)) << c.name;
        EXPECT_EQ(dev.blocks.size(), 2u) << c.name;
    }
}

// A command layer that serves a page from memory, with the end of page at its last piece.
class MemoryDriver : public KSMFP_Driver {
public:
    // The base gets no transport, so this class may be used only through the overridden read.
    explicit MemoryDriver(Bytes page) : KSMFP_Driver(nullptr), m_page(std::move(page)) {}
    std::uint64_t ReadImage(std::uint8_t* data, std::uint64_t size) override {
        ++m_reads;
        // Checked before copying, so with a limit of 2000 and pieces of 1000 two reads succeed and
        // the third throws. Zero means no failure, and the limit must be set before the reader
        // thread starts.
        if (failAt && m_pos >= failAt) KSMFP_THROW(2013, "jam");
        std::uint64_t n = std::min<std::uint64_t>(size, m_page.size() - m_pos);
        std::memcpy(data, m_page.data() + m_pos, n);
        m_pos += n;
        if (m_pos == m_page.size()) setWarningStatus(3, 0);
        return n;
    }
    std::uint64_t failAt = 0;
    unsigned reads() const { return m_reads; }

private:
    // Atomic because the test thread polls it while the reader thread counts; the position needs
    // no such care, as only the reading side touches it.
    std::atomic<unsigned> m_reads {0};
    Bytes m_page;
    std::uint64_t m_pos = 0;
};

Bytes counting(std::size_t n) {
    Bytes b(n);
    // The first term alone repeats every 256 bytes; the slowly growing second term breaks that
    // pattern, so blocks that are swapped or delivered twice show up in the comparison.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
    return b;
}

// The page takes 101 pieces, the last of only 17 bytes, so the ring wraps several times. The
// returned count, not the block size, says how much to keep, and status 3 arrives together with
// that last piece.
TEST(ReadImageRing, DeliversThePageInOrderThroughALargerPageThanTheRing) {
    Bytes page = counting(100 * 1000 + 17);  // more blocks than the ring holds
    MemoryDriver driver(page);
    ReadImageThread ring(1000);
    ring.Start(&driver, page.size(), 1000);
    Bytes got;
    std::uint8_t status[ReadImageThread::kStatusSize];
    for (;;) {
        Bytes block(1000);
        std::uint32_t n = ring.Get(block.data(), 1000, status);
        got.insert(got.end(), block.begin(), block.begin() + n);
        if (status[0] == 3) break;
    }
    ring.CancelRun();
    EXPECT_EQ(got, page);
}

// The error is thrown on the reader thread and must come out of Get on this one with code and text
// intact, but only after the two good blocks queued before it.
TEST(ReadImageRing, ADeviceFailureReachesTheConsumer) {
    MemoryDriver driver(counting(5000));
    driver.failAt = 2000;
    ReadImageThread ring(1000);
    ring.Start(&driver, 5000, 1000);
    std::uint8_t status[ReadImageThread::kStatusSize];
    Bytes block(1000);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ring.Get(block.data(), 1000, status), 1000u);
    try {
        ring.Get(block.data(), 1000, status);
        FAIL() << "no error";
    } catch (const KSMFP_Error& e) {
        EXPECT_EQ(e.getErrorStatusCode(), 2013u);
        EXPECT_STREQ(e.description(), "jam");
    }
}

// Waits, within a bound, until `done` holds.
template <typename Pred>
bool eventually(Pred done) {
    // At most 500 waits of 10 ms, about five seconds; the condition is tested once more at the
    // end, so a late success still counts.
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(ReadImageRing, CancelWhileTheRingIsFullEnds) {
    LogCapture log("ring");
    const Bytes page = counting(200 * 1000);
    MemoryDriver driver(page);
    ReadImageThread ring(1000);
    ring.Start(&driver, page.size(), 1000);
    // Sixteen chunks fill the ring (each a data and a status block); the
    // reader holds the seventeenth and waits for room.
    const unsigned full = ReadImageThread::kBlocks / 2 + 1;
    ASSERT_TRUE(eventually([&] { return driver.reads() == full; })) << driver.reads();
    // Reaching the count proves only that the reader got this far; the pause gives a reader that
    // ignores the full ring time to go further and be caught by the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(driver.reads(), full) << "the reader lapped the consumer";
    EXPECT_TRUE(ring.running());

    // The cancel ends the reader's wait for room: it returns long before
    // that wait would time out, with the thread joined.
    auto cancel = std::async(std::launch::async, [&] { ring.CancelRun(); });
    ASSERT_EQ(cancel.wait_for(std::chrono::seconds(ReadImageThread::kWaitSeconds / 4)), std::future_status::ready);
    EXPECT_FALSE(ring.running());
    EXPECT_TRUE(log.hasLine("m_bCancelRun<TRUE>\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(driver.reads(), full);  // nothing read after the cancel

    // What was queued is still handed out in order; then the drained ring
    // fails at once instead of waiting for a reader that has gone.
    std::uint8_t status[ReadImageThread::kStatusSize];
    Bytes got;
    // Only the sixteen queued pieces come out. The seventeenth was read from the driver but never
    // found room, so the cancel drops it.
    for (unsigned i = 0; i + 1 < full; ++i) {
        Bytes block(1000);
        got.insert(got.end(), block.begin(), block.begin() + ring.Get(block.data(), 1000, status));
        EXPECT_EQ(status[0], 0);
    }
    EXPECT_EQ(got, Bytes(page.begin(), page.begin() + got.size()));
    EXPECT_EQ(got.size(), (full - 1) * 1000u);
    Bytes block(1000);
    try {
        ring.Get(block.data(), 1000, status);
        ADD_FAILURE() << "a block after the drained ring";
    } catch (const KSMFP_Error& e) {
        EXPECT_EQ(e.getErrorStatusCode(), 2023u);
    }

    // The ring is free for the next page, which starts at its first block.
    const Bytes next = counting(2500);
    MemoryDriver again(next);
    ring.Start(&again, next.size(), 1000);
    Bytes second;
    // 2500 bytes make three pieces of 1000, 1000 and 500. Old blocks or a kept error from the
    // cancelled run would show here as wrong data or an exception.
    for (int i = 0; i < 3; ++i) {
        std::uint32_t n = ring.Get(block.data(), 1000, status);
        second.insert(second.end(), block.begin(), block.begin() + n);
    }
    EXPECT_EQ(status[0], 3);
    EXPECT_EQ(second, next);
    // The second driver was declared after the ring and is destroyed before it, so the reader must
    // be joined here while that driver still exists.
    ring.CancelRun();
    EXPECT_FALSE(ring.running());
}

}  // namespace
