// The input queue of the crop driver: crop ids, joining of JPEG strips and
// the waiting raw lines.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "crop/crop_exports.h"
#include "crop/crop_ids.h"
#include "crop/crop_input.h"
#include "crop/raw_line_encoder.h"
#include "crop_test_pages.h"
#include "ks_jpeg.h"

namespace {
// Holds one crop id for the length of a test and gives it back even when an ASSERT returns early,
// so later tests still find free ids. The constructor uses EXPECT because a fatal assertion cannot
// be used in one. A refused call sets value to 0, after which rec() must not be relied on.
struct Id {
    uint8_t value = 0;
    Id() { EXPECT_EQ(jpgPVAssignedImageId(&value, nullptr), 0); }
    ~Id() { jpgPVReset(&value, 0); }
    JPGCROP* rec() const { return jpgCropRecord(value); }
};

long queueStrip(Id& id, const std::vector<uint8_t>& s, long* status) {
    // The layout arguments are 0, since the strip's own header supplies them.
    return jpgPVSetInput(&id.value, 0, 1, 1, 1, 1, 0x3A, s.data(), s.size(), 0, 0, 0, 0, 0, 0, 0, status);
}

int pieces(const JPGCROP* rec) {
    int n = 0;
    for (const JPGIMAGE* p = rec->pFirst; p; p = p->pNext) ++n;
    return n;
}

TEST(CropIds, NinthPageFindsNoId) {
    std::vector<uint8_t> ids(8, 0);
    // Ids run from 1 to 8, and 0 means that none is held.
    for (auto& id : ids) ASSERT_EQ(jpgPVAssignedImageId(&id, nullptr), 0);
    uint8_t ninth = 0;
    long status = 0;
    EXPECT_EQ(jpgPVAssignedImageId(&ninth, &status), -4000);
    EXPECT_EQ(status, -1015);
    EXPECT_EQ(ninth, 0);
    // ids[3] holds id 4. Once it is free, the next claim must find exactly that one.
    jpgPVReset(&ids[3], 0);
    EXPECT_EQ(ids[3], 0);
    EXPECT_EQ(jpgPVAssignedImageId(&ninth, nullptr), 0);
    EXPECT_EQ(ninth, 4);
    jpgPVReset(&ninth, 0);
    for (auto& id : ids) jpgPVReset(&id, 0);
}

// Claim and reset from several threads: each id is held by one thread at a
// time and its record is never freed twice (run under the sanitizers).
TEST(CropIds, ConcurrentClaimsNeverShareAnId) {
    std::vector<std::thread> threads;
    // Nine counters, because ids 1 to 8 are used directly as the index.
    std::atomic<int> holders[9] = {};
    std::atomic<bool> shared{false};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                uint8_t id = 0;
                if (jpgPVAssignedImageId(&id, nullptr) != 0) continue;
                // A count other than 0 before the addition means that another thread holds this id
                // right now.
                if (holders[id].fetch_add(1) != 0) shared = true;
                // Gives the reset something to free, so that two resets of the same record would
                // show up as a double free.
                jpgCropRecord(id)->pRawLines = static_cast<uint8_t*>(malloc(16));
                // The count has to drop before the reset: once the id is free another thread may
                // claim it at once and would find the old count still standing.
                holders[id].fetch_sub(1);
                jpgPVReset(&id, 0);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(shared.load());
}

TEST(CropQueue, ShortStripIsRefusedAndTheIdReset) {
    Id id;
    std::vector<uint8_t> s(255, 0xFF);
    long status = 0;
    EXPECT_EQ(queueStrip(id, s, &status), -4003);
    EXPECT_EQ(status, -1007);
    // A refused strip gives up the whole page, not just the strip: the id is reset and earlier
    // input is gone.
    EXPECT_EQ(id.value, 0);
}

TEST(CropQueue, StripHeightsDecidePieces) {
    const TestPage page = makeTestPage(320, 1000, 3);
    struct Case {
        std::vector<long> heights;
        int pieces;
    };
    // The first strip sets the interval. A lower one, such as 96 after 128, may still join but
    // closes the piece, so the strip behind it starts a second. One higher than the first, 160
    // after 128, cannot join at all.
    const Case cases[] = {{{128, 128, 96}, 1}, {{128, 128, 96, 128}, 2}, {{128, 160}, 2}, {{128, 128, 128}, 1}};
    for (const Case& c : cases) {
        Id id;
        long y = 0, status = 0;
        for (long h : c.heights) {
            ASSERT_EQ(queueStrip(id, encodeStrip(page, y, h, 80, true), &status), 0);
            y += h;
        }
        EXPECT_EQ(pieces(id.rec()), c.pieces) << c.heights.size();
        EXPECT_EQ(id.rec()->nImageHeight, y);
        // The record counts pieces, not queued strips: three strips of 128 lines count as 1.
        EXPECT_EQ(id.rec()->nImageStripNum, c.pieces);
    }
}

// A strip of the page's width but coded with other tables cannot be one
// more restart interval of the piece: it starts a new one.
TEST(CropQueue, DifferentTablesStartANewPiece) {
    const TestPage page = makeTestPage(320, 512, 3);
    Id id;
    long status = 0;
    ASSERT_EQ(queueStrip(id, encodeStrip(page, 0, 128, 80, true), &status), 0);
    // Width, height and sampling match the first strip; only the quality, and with it the tables,
    // differs.
    ASSERT_EQ(queueStrip(id, encodeStrip(page, 128, 128, 50, true), &status), 0);
    EXPECT_EQ(pieces(id.rec()), 2);
}

TEST(CropQueue, StripOfAnotherWidthIsRefused) {
    // Both widths are whole multiples of the 16 pixel MCU, so the refusal can only come from the
    // widths being different.
    const TestPage a = makeTestPage(320, 256, 3), b = makeTestPage(336, 256, 3);
    Id id;
    long status = 0;
    ASSERT_EQ(queueStrip(id, encodeStrip(a, 0, 128, 80, true), &status), 0);
    EXPECT_EQ(queueStrip(id, encodeStrip(b, 128, 128, 80, true), &status), -4003);
    EXPECT_EQ(status, -1006);
    EXPECT_EQ(id.value, 0);
}

// Markers inside an APP segment's payload must not be taken for the frame
// header or the scan.
TEST(CropQueue, MarkersInsideAppSegmentsAreNotMistaken) {
    const TestPage page = makeTestPage(320, 256, 1);
    std::vector<uint8_t> s = encodeStrip(page, 0, 128, 80, false);
    const uint8_t app[] = {0xFF, 0xE2, 0x00, 0x0C, 0xFF, 0xC0, 0x00, 0x11, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xDD};
    // The segment goes right behind the two-byte start marker. A search that does not skip
    // segments by their length would meet this payload before the real headers.
    s.insert(s.begin() + 2, app, app + sizeof app);
    Id id;
    long status = 0;
    ASSERT_EQ(queueStrip(id, s, &status), 0);
    const JPGIMAGE* p = id.rec()->pFirst;
    ASSERT_NE(p, nullptr);
    // A piece is a complete JPEG stream after every queued strip, so it can be decoded straight
    // from the queue.
    const Decoded out = decodeJpeg(p->pMemory, static_cast<unsigned long>(p->nImageSize));
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.height, 128);
    EXPECT_GT(psnr(out.pixels, std::vector<uint8_t>(page.pixels.begin(), page.pixels.begin() + 128 * 320)), 30.0);
}

// A strip that brings a restart interval larger than itself gets its own
// MCU count, so that later strips land where they belong.
TEST(CropQueue, OversizedIntervalOfTheFirstStripIsReplaced) {
    const TestPage page = makeTestPage(320, 256, 1);
    std::vector<uint8_t> first = encodeStrip(page, 0, 128, 80, false);
    const uint8_t dri[] = {0xFF, 0xDD, 0x00, 0x04, 0x7F, 0xFF};
    // A grey strip of 320 by 128 has 40 * 16 = 640 MCUs of 8 by 8. The second strip is joined as
    // the next interval, so the stream must state 640; with a larger number the decoder would not
    // expect the marker there.
    first.insert(first.begin() + 2, dri, dri + sizeof dri);
    Id id;
    long status = 0;
    ASSERT_EQ(queueStrip(id, first, &status), 0);
    ASSERT_EQ(queueStrip(id, encodeStrip(page, 128, 128, 80, false), &status), 0);
    ASSERT_EQ(pieces(id.rec()), 1);
    const JPGIMAGE* p = id.rec()->pFirst;
    const Decoded out = decodeJpeg(p->pMemory, static_cast<unsigned long>(p->nImageSize));
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.height, 256);
    EXPECT_GT(psnr(out.pixels, page.pixels), 30.0);
}

TEST(CropQueue, ChunkHeightsAreWholeMcuRows) {
    struct Case {
        long width;
        int mcu;
        int lines;
    };
    // The five values equal 4194304 divided by the width rounded up to whole MCUs, then cut to
    // whole MCU rows. For 1003 and 16 the width becomes 1008, the division gives 4161, and 4160 is
    // 260 rows.
    const Case cases[] = {{2550, 8, 1640}, {2550, 16, 1632}, {1003, 16, 4160}, {8000, 16, 512}, {8000, 8, 520}};
    for (const Case& c : cases) EXPECT_EQ(jpgPVRawLinesMax(c.width, c.mcu), c.lines) << c.width;
}

// Raw lines without compact handling stay raw below 32 inches; the packet
// that reaches 32 inches turns the page into JPEG chunks.
TEST(CropQueue, LongRawPageTurnsIntoJpegChunks) {
    const TestPage page = makeTestPage(100, 9700, 1);
    Id id;
    long status = 0;
    // Nineteen packets of 500 lines make 9500, just under the 9600 lines that are 32 inches at 300
    // dpi. The packet of 200 below takes the page to 9700 and over the limit.
    for (long y = 0; y < 9500; y += 500)
        ASSERT_EQ(jpgPVSetInput(&id.value, 0, 0, 0, 0, 1, 0x1A, &page.pixels[y * 100], 0, 8, 0, 100, 500, 100, 300,
                                300, &status),
                  0);
    EXPECT_EQ(id.rec()->bIsJpegInput, 0);
    EXPECT_EQ(id.rec()->nImageHeight, 9500);
    ASSERT_EQ(jpgPVSetInput(&id.value, 0, 0, 0, 0, 1, 0x1A, &page.pixels[9500 * 100], 0, 8, 0, 100, 200, 100, 300, 300,
                            &status),
              0);
    // A failed call would have set the id to 0, and the record could not be looked up below.
    ASSERT_NE(id.value, 0);
    // Compresses the lines still waiting into a last chunk, which is why pRawLines is null
    // afterwards.
    ASSERT_EQ(jpgPVFinishInput(&id.value, 0, 1, 0x1A, &status), 0);
    const JPGCROP* rec = id.rec();
    EXPECT_EQ(rec->bIsJpegInput, 1);
    EXPECT_EQ(rec->nImageHeight, 9700);
    EXPECT_EQ(rec->pRawLines, nullptr);
}

TEST(CropQueue, RawLinesOfAnotherFormatAreRefused) {
    const TestPage page = makeTestPage(100, 64, 3);
    Id id;
    long status = 0;
    ASSERT_EQ(jpgPVSetInput(&id.value, 0, 0, 0, 1, 1, 0x3A, page.pixels.data(), 0, 24, 1, 100, 32, 300, 300, 300,
                            &status),
              0);
    // Bits and channel order are as before; only width and bytes per line change. The 16 * 360 =
    // 5760 bytes described still lie inside the page's 19200.
    EXPECT_EQ(jpgPVSetInput(&id.value, 0, 0, 0, 1, 1, 0x3A, page.pixels.data(), 0, 24, 1, 120, 16, 360, 300, 300,
                            &status),
              -4003);
    EXPECT_EQ(status, -1006);
    EXPECT_EQ(id.value, 0);
}

TEST(CropQueue, FinishWithoutWaitingLinesQueuesNothing) {
    Id id;
    long status = -1;
    EXPECT_EQ(jpgPVFinishInput(&id.value, 0, 1, 0x3A, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(id.rec()->pFirst, nullptr);
    // An id above 8 fails with the same pair of codes as a claim when no id is free.
    uint8_t nine = 9;
    EXPECT_EQ(jpgPVFinishInput(&nine, 0, 1, 0x3A, &status), -4000);
    EXPECT_EQ(status, -1015);
}

TEST(CropExports, CallWithoutSourceAndDestinationResets) {
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.OutImage.AutoCrop = 0x05;
    ni.OutImage.Rotate = 3;
    uint8_t id = 0;
    ASSERT_EQ(jpgPVAssignedImageId(&id, nullptr), 0);
    // The record carries the id from call to call, so this makes the reset act on the id claimed
    // above.
    ni.OutImage.InternalUse = id;
    long status = -1;
    EXPECT_EQ(JpegCrop(nullptr, nullptr, &ni, nullptr, &status, 0, nullptr), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ni.OutImage.InternalUse, 0);
    // The reset clears only the id; the caller's crop and rotation settings stay. A null record is
    // accepted as well.
    EXPECT_EQ(ni.OutImage.AutoCrop, 0x05);
    EXPECT_EQ(ni.OutImage.Rotate, 3);
    EXPECT_EQ(JpegCrop(nullptr, nullptr, nullptr, nullptr, &status, 0, nullptr), 0);
}

TEST(CropExports, ContinuousFormKeepsAnIllegalIdAndFails) {
    const TestPage page = makeTestPage(64, 16, 1);
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanMode = 2;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Pixel = 64;
    ni.InImage.Line = 16;
    ni.InImage.BytesPerLine = 64;
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.InternalUse = 9;
    long status = 0;
    // This form takes the id as given, so 9 is an error and stays in the record. The plain form
    // below treats it as no id and claims a new one.
    EXPECT_NE(JpegCropCont(const_cast<uint8_t*>(page.pixels.data()), nullptr, &ni, nullptr, &status, 1024, nullptr,
                           0, 0, nullptr),
              0);
    EXPECT_EQ(ni.OutImage.InternalUse, 9);
    ni.OutImage.InternalUse = 9;
    EXPECT_EQ(JpegCrop(const_cast<uint8_t*>(page.pixels.data()), nullptr, &ni, nullptr, &status, 1024, nullptr), 0);
    EXPECT_GE(ni.OutImage.InternalUse, 1);
    EXPECT_LE(ni.OutImage.InternalUse, 8);
    // No Id object guards this test, so the claimed id has to be released by hand.
    EXPECT_EQ(JpegCrop(nullptr, nullptr, &ni, nullptr, &status, 0, nullptr), 0);
}

TEST(CropExports, PageCallOnAnEmptyQueueFails) {
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.BitsPerPixel = 8;
    void* des = nullptr;
    unsigned long size = 0;
    long status = 0, strip = 0;
    // Asking for a page when nothing was queued leaves no buffer to free and no id to release.
    EXPECT_EQ(JpegCrop(nullptr, &des, &ni, &size, &status, 0, &strip), -4003);
    EXPECT_EQ(status, -1007);
    EXPECT_EQ(des, nullptr);
    EXPECT_EQ(ni.OutImage.InternalUse, 0);
}
}  // namespace
