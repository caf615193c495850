/*
 * Runs ReadImage against a table of front and rear answers and checks the one result, status word
 * and byte count they fold into. A lambda plays the device: it answers a read with a check status
 * when its side has a condition, and hands out the matching sense data on the 0xE3 command. The
 * local variable pending ties the two together, so the sense must be fetched before the other side
 * is read.
 */
#include <gtest/gtest.h>

#include "fake_io.h"
#include "registry/scanner_manager.h"

namespace {

constexpr uint32_t kChunk = 8192;

// One side's answer to a READ of image data: 0 no condition, else the
// ASC/ASCQ of the condition and its valid byte count.
struct Side {
    uint16_t asc;
    uint32_t count;
};

struct FoldCase {
    const char* name;
    bool front, rear, soft;
    Side f, r;
    bool ok;
    int32_t status;
    // Checked after a failure too: an end of page keeps its count, such as 4000, while a hard
    // condition leaves 0.
    uint32_t sizeOut;
    int reads;  // READ commands sent
};

// When both pages end, the front's count wins: 4000 against 3000 gives 4000. A hard condition on
// the front stops before the rear is read, hence one read. Two different soft conditions fold into
// -60000.
const FoldCase kCases[] = {
    {"plain duplex", true, true, false, {0, 0}, {0, 0}, true, 0, kChunk, 2},
    {"both end of page", true, true, false, {0x8004, 4000}, {0x8004, 4000}, false, -2022, 4000, 2},
    {"rear ends shorter", true, true, false, {0x8004, 4000}, {0x8004, 3000}, false, -2022, 4000, 2},
    {"front only end of page", true, true, false, {0x8004, 4000}, {0, 0}, false, -2022, 4000, 2},
    {"front multi-feed hard", true, true, false, {0x8005, 0}, {0, 0}, false, -3101, 0, 1},
    {"front multi-feed soft", true, true, true, {0x8005, 0}, {0, 0}, false, -3101, kChunk, 2},
    {"soft multi-feed and page end", true, true, true, {0x8005, 0}, {0x8004, 100}, false, -60000, kChunk, 2},
    {"end of page with multi-feed hard", true, false, false, {0x8016, 10}, {0, 0}, false, -60000, 0, 1},
    {"end of page with multi-feed soft", true, false, true, {0x8016, 10}, {0, 0}, false, -60000, 10, 1},
    {"end of data front", true, true, false, {0x8022, 77}, {0, 0}, false, -2038, 77, 2},
    {"end of data rear", true, true, false, {0, 0}, {0x8022, 5}, false, -2038, kChunk, 2},
    {"end of scan front", true, false, false, {0x8026, 9}, {0, 0}, false, -2045, 9, 1},
    {"end of scan rear is hard", true, true, false, {0, 0}, {0x8026, 9}, false, -2045, 0, 2},
    {"jam front is hard", true, true, false, {0x8001, 0}, {0, 0}, false, -2013, 0, 1},
    {"count beyond the chunk is cut", true, false, false, {0x8004, kChunk + 5}, {0, 0}, false, -2022, kChunk, 1},
    {"rear only end of page", false, true, false, {0, 0}, {0x8004, 12}, false, -2022, 12, 1},
};

TEST(ReadImage, FoldsFrontAndRearIntoOneStatus)
{
    CScannerManager::SetCtrlID(0x4B53);
    for (const FoldCase& c : kCases) {
        int reads = 0;
        Side pending{0, 0};
        FakeIo io([&](const FakeExchange& ex) {
            FakeReply r;
            if (ex.command[0] == 0xE4)
                return r;
            if (ex.command[0] == 0xE3) {
                r.dataIn = SenseBytes(0, pending.asc, pending.count);
                return r;
            }
            // Sides are told apart by order: front first when both are read.
            const bool frontRead = c.front && reads == 0;
            ++reads;
            pending = frontRead ? c.f : c.r;
            r.status = pending.asc != 0 ? 2 : 0;
            return r;
        });
        uint8_t window[96] = {};
        // Bit 0x08 of window byte 62 makes a multi-feed hard, so the window has to be set before
        // the read.
        window[62] = c.soft ? 0 : 0x08;
        ASSERT_TRUE(io.SetWindow(window, sizeof(window)));
        std::vector<uint8_t> front(kChunk), rear(kChunk);
        // No row expects this value, so a size that ReadImage leaves untouched is noticed.
        uint32_t sizeOut = 12345;
        const bool ok = io.ReadImage(nullptr, c.front ? front.data() : nullptr, c.rear ? rear.data() : nullptr,
                                     kChunk, 0, &sizeOut);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(io.GetStatusWord(), c.status) << c.name;
        }
        EXPECT_EQ(sizeOut, c.sizeOut) << c.name;
        EXPECT_EQ(reads, c.reads) << c.name;
    }
}

}  // namespace
