// The block-command variant of the device class and the image-read ring,
// driven directly (the driver itself never creates them): sense codes, the
// window block, the exchange with its status byte, and the reader thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <thread>

#include "base/ksmfp_error.h"
#include "log_capture.h"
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

INSTANTIATE_TEST_SUITE_P(Cases, Sense,
                         ::testing::Values(SenseCase {0x0000, 0, 0}, SenseCase {0x0006, 0, 129},
                                           SenseCase {0x1501, 0, 10}, SenseCase {0x2601, 0, 116},
                                           SenseCase {0x8007, 0, 154}, SenseCase {0x8002, 0, 104},
                                           SenseCase {0x8004, 0, 184}, SenseCase {0x8009, 0, 2025},
                                           SenseCase {0x8105, 0, 205}, SenseCase {0x8109, 0, 123},
                                           SenseCase {0x1234, 0, 123}, SenseCase {0x8004, 0x0B, 159},
                                           SenseCase {0x8004, 0x02, 101}, SenseCase {0x8004, 0x45, 158}));

TEST(Sense, OtherResponseCodesCarryNoError) {
    Bytes s = sense(0x8004);
    s[0] = 0x71;
    EXPECT_EQ(ksmfp::TranslateSenseData(s.data()), 0u);
    s[0] = 0x7F;
    EXPECT_EQ(ksmfp::TranslateSenseData(s.data()), 184u);
}

std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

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

    BlockDevice() {
        state->onData = [this](const Bytes& b, ScriptState& s) {
            if (b.size() != 10) return;  // data of a send command
            blocks.push_back(b);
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
const Bytes kCheck = {2};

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
    dev.answer({sense(0x8002), {2}});  // the request sense fails too
    EXPECT_THROW(d.TestUint(), KSMFP_Error);
}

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

// A command layer that serves a page from memory, with the end of page at its last piece.
class MemoryDriver : public KSMFP_Driver {
public:
    explicit MemoryDriver(Bytes page) : KSMFP_Driver(nullptr), m_page(std::move(page)) {}
    std::uint64_t ReadImage(std::uint8_t* data, std::uint64_t size) override {
        ++m_reads;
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
    std::atomic<unsigned> m_reads {0};
    Bytes m_page;
    std::uint64_t m_pos = 0;
};

Bytes counting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
    return b;
}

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
    for (int i = 0; i < 3; ++i) {
        std::uint32_t n = ring.Get(block.data(), 1000, status);
        second.insert(second.end(), block.begin(), block.begin() + n);
    }
    EXPECT_EQ(status[0], 3);
    EXPECT_EQ(second, next);
    ring.CancelRun();
    EXPECT_FALSE(ring.running());
}

}  // namespace
