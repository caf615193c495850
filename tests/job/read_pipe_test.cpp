// The read-pipe page reader against hand-made packet streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "job/job_engine_state.h"
#include "job/job_resources.h"
#include "job/job_start.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/read_scan.h"
#include "registry/scanner_item.h"
#include "watchdog.h"

namespace {

// Feeds the page reader with packets written straight into the front and rear read pipes, then
// checks the bytes, flags, messages and held status that ReadScanInternal gives back. The fixture
// builds a scanner item with one scanner and two pipes, and a test queues its whole stream before
// reading, on a single thread. In page duplex the front page is read first, then dwRearPage is set
// and StartPage called before the rear page, because the rear side depends on what the front read
// left in the item. Continuous tests call ResetReaderForContinuous once instead and read page
// after page.
const KsPipeLimits kLimits{2, 1ULL << 40};

// The reader keeps its state in the item between calls, such as the held status, a pending payload
// or the front page's byte count, so the order of reads within a test matters.
class ReadPipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The item is raw storage that InternalInitializeItem brings to life, so it must be
        // released by InternalDeleteItem followed by the plain operator delete, not by a delete
        // expression.
        item = static_cast<CScannerManagerScannerItem*>(::operator new(sizeof(CScannerManagerScannerItem)));
        ASSERT_TRUE(InternalInitializeItem(item));
        scanner = std::make_unique<CScanner>();
        item->pScanner = scanner.get();
        // Needs the scanner created just above, since the request is stored there and not in the
        // item.
        SetRequest(2, 8, 1);
        front = std::make_unique<CExtPipe>(kLimits, 0, 0);
        rear = std::make_unique<CExtPipe>(kLimits, 0, 0);
        item->Resources.pPipe[KS_PIPE_READ_FRONT] = front.get();
        item->Resources.pPipe[KS_PIPE_READ_REAR] = rear.get();
        item->Resources.dwApplicationBlockSize = 1;  // headers are taken blocking
        item->byPaperStatus = 1;
        // Comes last so that the page starts with the request and pipes in place. Tests that
        // switch to the rear side, or change the request for a duplex page, call it again.
        StartPage(item);
    }
    // The scanner and pipes belong to the fixture's smart pointers and still exist here, so the
    // pointers the item holds stay valid while it is taken down.
    void TearDown() override
    {
        InternalDeleteItem(item);
        ::operator delete(item);
    }

    // Replaces the whole request: fields not named here, such as the pixel and line counts, become
    // zero.
    void SetRequest(uint32_t mode, uint8_t bits, uint16_t method)
    {
        SCANPARAMETER_UNION a{};
        a.Version = 200;
        a.ScanMode = mode;
        a.BitsPerPixel = bits;
        a.ScanMethod = method;
        scanner->SetAPScanParameter(&a);
    }

    // Writes one record as a stage would, the header and then its payload; an empty payload leaves
    // the header alone in the pipe. It does not raise the pipe's page count, so a test that
    // watches the count must call IncreasePageCount itself. A failed assertion leaves only this
    // helper, not the calling test.
    static void Put(CExtPipe& pipe, uint32_t type, const std::vector<uint8_t>& payload, int32_t status = 0,
                    int32_t message = 0)
    {
        PipePacketHeader h = MakePacketHeader(type);
        h.bADFStatus = 1;
        h.dwSize = uint32_t(payload.size());
        h.dwEffectiveSize = h.dwSize;
        h.lStatusLong = status;
        h.lMessageStatusLong = message;
        ASSERT_TRUE(pipe.Write(sizeof(h), reinterpret_cast<unsigned char*>(&h)));
        if (!payload.empty())
            ASSERT_TRUE(pipe.Write(uint32_t(payload.size()), payload.data()));
    }

    // Gives a rising run, so a lost, repeated or swapped byte shows up in a comparison. Values
    // wrap at 256; Bytes(120, 130) ends at 249 and shares no value with a front page running from
    // 0 to 119.
    static std::vector<uint8_t> Bytes(size_t n, uint8_t first)
    {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i)
            v[i] = uint8_t(first + i);
        return v;
    }

    // Clears the parameters before each call, so a flag, message or size seen afterwards was set
    // by that call. The result is 1 for a plain read and 0 when a status or a message came up.
    unsigned Read(std::vector<uint8_t>& buffer, READSCAN_PARAM* p)
    {
        std::memset(p, 0, sizeof(*p));
        p->pBuffer = buffer.data();
        p->dwBufferSize = uint32_t(buffer.size());
        return ReadScanInternal(item, p);
    }

    CScannerManagerScannerItem* item = nullptr;
    std::unique_ptr<CScanner> scanner;
    // The item holds plain pointers to these; replacing them in a second SetUp is only valid after
    // TearDown has removed the old item.
    std::unique_ptr<CExtPipe> front, rear;
};

TEST_F(ReadPipe, PageEndingInsideARequestIsPaddedWithThePaddingColour)
{
    // Headers are waited for, so a reader asking for one packet too many would block on the empty
    // pipe instead of failing an expectation.
    Watchdog dog(30, "read pipe");
    const auto data = Bytes(100, 1);
    Put(*front, KS_PACKET_IMAGE_DATA, data);
    Put(*front, KS_PACKET_PAGE_INFO, std::vector<uint8_t>(KS_PAGE_INFO_SIZE, 0));
    Put(*front, KS_PACKET_END_OF_PAGE, {});
    // Zero selects the padding colour for the tail; with 1 the tail is filled with zeros, as the
    // next test shows.
    item->Reader.byFillWithZeros = 0;
    std::vector<uint8_t> buffer(150, 0x55);
    READSCAN_PARAM p;
    EXPECT_EQ(Read(buffer, &p), 1u);
    // Only image bytes count: 100 of the 150 requested are data, the other 50 are padding, and the
    // page information payload is not included.
    EXPECT_EQ(p.dwEffectiveSize, 100u);
    EXPECT_EQ(p.blEOP, 1);
    EXPECT_EQ(0, std::memcmp(buffer.data(), data.data(), 100));
    for (size_t i = 100; i < 150; ++i)
        ASSERT_EQ(buffer[i], item->byPaddingColor[0]) << i;
    EXPECT_EQ(front->CurrentPageCount(), 0u);
    // After the end every request comes padded, with the end again.
    std::vector<uint8_t> more(10, 0);
    EXPECT_EQ(Read(more, &p), 1u);
    EXPECT_EQ(p.dwEffectiveSize, 0u);
    EXPECT_EQ(more[0], item->byPaddingColor[0]);
}

TEST_F(ReadPipe, VariableLengthPagesEndWithZeros)
{
    Put(*front, KS_PACKET_IMAGE_DATA, Bytes(10, 9));
    Put(*front, KS_PACKET_END_OF_PAGE, {});
    // With 10 data bytes for a request of 16, bytes 10 to 15 must turn from 0x55 to zero. This
    // page also ends without a page information packet.
    item->Reader.byFillWithZeros = 1;
    std::vector<uint8_t> buffer(16, 0x55);
    READSCAN_PARAM p;
    EXPECT_EQ(Read(buffer, &p), 1u);
    EXPECT_EQ(p.dwEffectiveSize, 10u);
    EXPECT_EQ(p.blEOP, 1);
    for (size_t i = 10; i < 16; ++i)
        EXPECT_EQ(buffer[i], 0);
}

TEST_F(ReadPipe, StatusInAPacketEndsTheReadAndStays)
{
    Put(*front, KS_PACKET_IMAGE_DATA, {}, -2013);
    std::vector<uint8_t> buffer(8, 0x55);
    READSCAN_PARAM p;
    EXPECT_EQ(Read(buffer, &p), 0u);
    EXPECT_EQ(item->LastStatus.LastError, -2013);
    // Even a failed read overwrites the caller's buffer, here with zeros.
    EXPECT_EQ(buffer[0], 0);
    // The pipe is empty by now, so this call can only return because the status held in the item
    // is checked before a header is waited for.
    EXPECT_EQ(Read(buffer, &p), 0u) << "later calls return the held status";
}

TEST_F(ReadPipe, MessageIsRaisedOnceWithItsData)
{
    Put(*front, KS_PACKET_IMAGE_DATA, Bytes(8, 0), 0, -3101);
    Put(*front, KS_PACKET_IMAGE_DATA, Bytes(8, 8));
    std::vector<uint8_t> buffer(8);
    READSCAN_PARAM p;
    // A message also gives 0 although the eight bytes were delivered, so a caller must look at
    // lMessageLong and the size before treating 0 as a failure.
    EXPECT_EQ(Read(buffer, &p), 0u);
    EXPECT_EQ(p.lMessageLong, -3101);
    EXPECT_EQ(p.dwEffectiveSize, 8u);
    EXPECT_EQ(Read(buffer, &p), 1u);
    EXPECT_EQ(p.lMessageLong, 0);
    EXPECT_EQ(buffer[0], 8);
}

TEST_F(ReadPipe, RearPageDeliversExactlyTheFrontPagesByteCount)
{
    item->Job.dwDuplex = 1;
    const auto f = Bytes(120, 0), r = Bytes(120, 100);
    Put(*front, KS_PACKET_IMAGE_DATA, f);
    Put(*front, KS_PACKET_END_OF_PAGE, {});
    // The rear bytes go in bare, with no headers or end packet. Their end is known only from the
    // 120 bytes counted on the front page, which is why the front must be read first and why a
    // request for 200 stops at 120.
    ASSERT_TRUE(rear->Write(120, r.data()));
    item->Reader.byFillWithZeros = 1;
    std::vector<uint8_t> buffer(200);
    READSCAN_PARAM p;
    EXPECT_EQ(Read(buffer, &p), 1u);
    EXPECT_EQ(p.dwEffectiveSize, 120u);
    item->PageEnd.dwRearPage = 1;
    StartPage(item);
    EXPECT_EQ(Read(buffer, &p), 1u);
    EXPECT_EQ(p.dwEffectiveSize, 120u);
    EXPECT_EQ(p.blEOP, 1);
    EXPECT_EQ(0, std::memcmp(buffer.data(), r.data(), 120));
    EXPECT_EQ(rear->DataSize(), 0);
}

// A multi-feed on a duplex front page is forwarded to the rear page by the
// model's multi-feed style: the rear page first delivers the bytes up to
// the packet that carried it, then raises it with the rest (a message) or
// stops with it (a status, whose rest the page end withdraws).
TEST_F(ReadPipe, DuplexMultiFeedIsForwardedToTheRearPageByStyle)
{
    struct Row {
        const char* name;
        uint32_t style;
        bool asStatus;
        bool forwarded;      // the rear page raises it
        int32_t frontMessage;  // what the front page reports as message
        bool frontFails;     // the front page stops with the status
    };
    // Style 0 keeps the multi-feed on the front page, style 1 moves it to the rear page alone, and
    // style 2 raises a message on both sides but lets a status stop the front page at once.
    const Row rows[] = {
        {"style 0, message", 0, false, false, -3101, false},
        {"style 1, message", 1, false, true, 0, false},
        {"style 2, message", 2, false, true, -3101, false},
        {"style 0, status", 0, true, false, 0, true},
        {"style 1, status", 1, true, true, 0, false},
        {"style 2, status", 2, true, false, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a new item: a status held from the row before would make the next reads
        // return 0. The framework's own SetUp came before the first row and its TearDown follows
        // the last, so the pairs stay balanced.
        TearDown();
        SetUp();
        SetRequest(2, 8, 4);
        item->Job.dwDuplex = 1;
        item->Reader.byFillWithZeros = 1;
        scanner->SetDuplexMultiFeedStyle(row.style);
        StartPage(item);
        Put(*front, KS_PACKET_IMAGE_DATA, Bytes(40, 0));
        // The multi-feed sits in the second of three packets, which covers bytes 40 to 79. A front
        // page stopped by it has delivered 40 bytes, while the count forwarded to the rear page
        // includes the carrying packet and is 80.
        Put(*front, KS_PACKET_IMAGE_DATA, Bytes(40, 40), row.asStatus ? -3101 : 0, row.asStatus ? 0 : -3101);
        Put(*front, KS_PACKET_IMAGE_DATA, Bytes(40, 80));
        Put(*front, KS_PACKET_END_OF_PAGE, {});
        const std::vector<uint8_t> r = Bytes(120, 130);
        ASSERT_TRUE(rear->Write(120, r.data()));

        std::vector<uint8_t> buffer(200);
        READSCAN_PARAM p;
        const unsigned frontRet = Read(buffer, &p);
        if (row.frontFails) {
            EXPECT_EQ(frontRet, 0u);
            EXPECT_EQ(item->LastStatus.LastError, -3101);
            EXPECT_EQ(p.dwEffectiveSize, 40u) << "the page stops at the status";
            // A failed front page ends the row, so the forwarded column is not tested for these
            // rows.
            continue;
        }
        EXPECT_EQ(item->LastStatus.LastError, 0);
        EXPECT_EQ(p.dwEffectiveSize, 120u);
        EXPECT_EQ(p.blEOP, 1);
        EXPECT_EQ(p.lMessageLong, row.frontMessage);
        // A front page whose multi-feed was moved wholly to the rear returns 1, as if nothing had
        // happened.
        EXPECT_EQ(frontRet, row.frontMessage != 0 ? 0u : 1u);

        item->PageEnd.dwRearPage = 1;
        StartPage(item);
        // Exactly the forwarded count, so this read must end just before the multi-feed is due;
        // the next one meets it with 40 of the 120 bytes left.
        std::vector<uint8_t> head(80);
        EXPECT_EQ(Read(head, &p), 1u) << "nothing raised before the forwarded count";
        EXPECT_EQ(p.dwEffectiveSize, 80u);
        EXPECT_EQ(p.lMessageLong, 0);
        EXPECT_EQ(0, std::memcmp(head.data(), r.data(), 80));
        const unsigned restRet = Read(buffer, &p);
        if (!row.forwarded) {
            EXPECT_EQ(restRet, 1u);
            EXPECT_EQ(p.dwEffectiveSize, 40u);
            EXPECT_EQ(p.lMessageLong, 0);
            EXPECT_EQ(p.blEOP, 1);
            EXPECT_EQ(item->LastStatus.LastError, 0);
        } else if (!row.asStatus) {
            EXPECT_EQ(restRet, 0u);
            EXPECT_EQ(p.lMessageLong, -3101);
            EXPECT_EQ(p.dwEffectiveSize, 40u) << "the rest comes with the message";
            EXPECT_EQ(0, std::memcmp(buffer.data(), r.data() + 80, 40));
            EXPECT_EQ(p.blEOP, 1);
        } else {
            EXPECT_EQ(restRet, 0u);
            EXPECT_EQ(item->LastStatus.LastError, -3101);
            EXPECT_EQ(p.dwEffectiveSize, 0u);
            // The status stops the page with 40 rear bytes still in the pipe. Withdrawing them
            // lets the check below hold for this row too; otherwise they would be taken for the
            // start of the next sheet.
            ReadScanWithdrawBuffer(item);
        }
        EXPECT_EQ(rear->DataSize(), 0) << "the rear pipe is read to the end of the sheet";
    }
}

// Sides in turn (end-of-file and KH30 modes): the rear pipe holds the rear
// side's own packets, so a forwarded multi-feed is raised with them, not
// counted off the pipe as bare bytes.
TEST_F(ReadPipe, ForwardedMultiFeedOnASideOfItsOwnKeepsTheRearPacketsInStep)
{
    Watchdog dog(60, "forwarded multi-feed on a side of its own");
    for (bool asStatus : {false, true}) {
        for (bool kh30 : {false, true}) {
            SCOPED_TRACE(std::string(asStatus ? "status" : "message") + (kh30 ? ", KH30" : ", end of file"));
            // Starts each combination with a new item, since the status case leaves LastError set.
            TearDown();
            SetUp();
            SetRequest(2, 8, 4);
            item->Job.dwDuplex = 1;
            (kh30 ? item->Job.dwKH30Mode : item->Job.dwEndOfFileMode) = 1;
            item->Reader.byFillWithZeros = 1;
            scanner->SetDuplexMultiFeedStyle(1);
            StartPage(item);
            // The multi-feed is in the first packet, after 40 bytes. Taking 40 bare bytes off the
            // rear pipe would swallow its 28-byte header and 12 image bytes, and the next header
            // would then be read from the middle of the payload.
            Put(*front, KS_PACKET_IMAGE_DATA, Bytes(40, 0), asStatus ? -3101 : 0, asStatus ? 0 : -3101);
            Put(*front, KS_PACKET_IMAGE_DATA, Bytes(40, 40));
            Put(*front, KS_PACKET_END_OF_PAGE, {});
            const std::vector<uint8_t> r = Bytes(60, 130);
            Put(*rear, KS_PACKET_IMAGE_DATA, r);
            Put(*rear, KS_PACKET_END_OF_PAGE, {});

            std::vector<uint8_t> buffer(200);
            READSCAN_PARAM p;
            Read(buffer, &p);
            EXPECT_EQ(p.dwEffectiveSize, 80u);
            EXPECT_EQ(item->LastStatus.LastError, 0) << "the front page goes on";

            item->PageEnd.dwRearPage = 1;
            StartPage(item);
            std::vector<uint8_t> all;
            int32_t message = 0;
            bool eop = false;
            // The message may come in a call of its own or together with data, so bytes and
            // message are gathered over several calls. The limit of four keeps a reader that never
            // reports an end from looping here.
            for (int call = 0; call < 4 && !eop && item->LastStatus.LastError == 0; ++call) {
                Read(buffer, &p);
                all.insert(all.end(), buffer.begin(), buffer.begin() + p.dwEffectiveSize);
                if (p.lMessageLong != 0)
                    message = int32_t(p.lMessageLong);
                eop = p.blEOP != 0;
            }
            if (asStatus) {
                EXPECT_EQ(item->LastStatus.LastError, -3101);
                EXPECT_TRUE(all.empty()) << "the page stops with the status";
                ReadScanWithdrawBuffer(item);
            } else {
                EXPECT_EQ(message, -3101);
                EXPECT_EQ(item->LastStatus.LastError, 0);
                EXPECT_TRUE(eop);
                EXPECT_EQ(all, r) << "the rear side's own bytes, whole";
                EXPECT_EQ(rear->DataSize(), 0);
            }
        }
    }
}

TEST_F(ReadPipe, ReleaseUnitBeforeAnEndPacketEndsThePageAndIsKeptForThePageEnd)
{
    Put(*front, KS_PACKET_RELEASE_UNIT, {});
    std::vector<uint8_t> buffer(8, 0x55);
    READSCAN_PARAM p;
    EXPECT_EQ(Read(buffer, &p), 1u);
    EXPECT_EQ(p.blEOP, 1);
    PipePacketHeader h;
    // The release unit is handed over once: taking it clears the hold, so the second call finds
    // nothing.
    ASSERT_TRUE(TakeHeldReleaseUnit(item, &h));
    EXPECT_EQ(h.dwPacketType, uint32_t(KS_PACKET_RELEASE_UNIT));
    EXPECT_FALSE(TakeHeldReleaseUnit(item, &h));
}

TEST_F(ReadPipe, ZeroRequestReturnsAtOnce)
{
    std::vector<uint8_t> buffer(1);
    READSCAN_PARAM p{};
    p.pBuffer = buffer.data();
    p.dwBufferSize = 0;
    // Both pipes are empty, so returning 1 shows that a request for no bytes does not wait for a
    // header.
    EXPECT_EQ(ReadScanInternal(item, &p), 1u);
}

TEST_F(ReadPipe, SixteenBitGreyPaddingWritesWholeSamples)
{
    SetRequest(2, 16, 1);
    const unsigned char colour[3] = {0xF0, 0, 0};
    uint8_t buffer[5] = {1, 1, 1, 1, 1};
    // Five bytes hold two 16-bit samples and one byte over. The colour 0xF0 is stored as the
    // sample 0x00F0, not scaled up to 16 bits.
    EOPPadding(item, buffer, 5, colour);
    uint16_t s0, s1;
    std::memcpy(&s0, buffer, 2);
    std::memcpy(&s1, buffer + 2, 2);
    EXPECT_EQ(s0, 0x00F0);
    EXPECT_EQ(s1, 0x00F0);
    EXPECT_EQ(buffer[4], 1) << "a half sample is left alone";
    SetRequest(4, 24, 1);
    const unsigned char rgb[3] = {1, 2, 3};
    uint8_t c[7] = {};
    // Seven bytes hold two whole RGB triples: the second starts at index 3, and index 6 would
    // begin a third, so it keeps its zero.
    EOPPadding(item, c, 7, rgb);
    EXPECT_EQ(c[3], 1);
    EXPECT_EQ(c[5], 3);
    EXPECT_EQ(c[6], 0);
}

// Continuous scanning: pages follow each other in one stream. A page made
// of a single image packet still ends at its end packet, with its page
// information read as such and not delivered as image bytes.
TEST_F(ReadPipe, ContinuousPagesEndEachAtTheirOwnEndPacket)
{
    Watchdog dog(30, "continuous pages");
    item->Job.dwContinuous = 1;
    // Must follow the setting of dwContinuous and comes before the first read; the pages after it
    // need no StartPage.
    ResetReaderForContinuous(item);
    const std::vector<uint8_t> info(KS_PAGE_INFO_SIZE, 0x55);
    for (uint8_t page = 0; page < 3; ++page) {
        Put(*front, KS_PACKET_IMAGE_DATA, Bytes(6, uint8_t(10 * page)));
        Put(*front, KS_PACKET_PAGE_INFO, info);
        Put(*front, KS_PACKET_END_OF_PAGE, {});
    }
    for (uint8_t page = 0; page < 3; ++page) {
        SCOPED_TRACE(int(page));
        // The request is larger than a page, so a reader that ran past an end packet would show
        // up: page 0 would continue with 10, the first byte of page 1. Leftover 0xEE or the 0x55
        // of the page information would fail the comparison as well.
        std::vector<uint8_t> buffer(16, 0xEE);
        READSCAN_PARAM p;
        EXPECT_EQ(Read(buffer, &p), 1u);
        EXPECT_EQ(p.dwEffectiveSize, 6u);
        EXPECT_EQ(p.blEOP, 1);
        std::vector<uint8_t> want = Bytes(6, uint8_t(10 * page));
        want.resize(16, 0);  // zeros after the end of a continuous page
        EXPECT_EQ(buffer, want);
    }
}

// Continuous duplex: each sheet's rear side, read in step into the rear
// read pipe, is the page after its front instead of being lost under it.
TEST_F(ReadPipe, ContinuousDuplexDeliversTheRearSideAsTheNextPage)
{
    Watchdog dog(30, "continuous duplex");
    item->Job.dwContinuous = 1;
    item->Job.dwDuplex = 1;
    item->Job.dwContinuousDuplex = 1;
    SetRequest(2, 8, 4);
    ResetReaderForContinuous(item);
    for (uint8_t sheet = 0; sheet < 2; ++sheet) {
        for (uint8_t chunk = 0; chunk < 2; ++chunk) {
            Put(*front, KS_PACKET_IMAGE_DATA, Bytes(5, uint8_t(40 * sheet + 5 * chunk)));
            const std::vector<uint8_t> rearBytes = Bytes(5, uint8_t(200 + 20 * sheet + 5 * chunk));
            // Bare bytes, as many as the front packet just written carries: the rear side has no
            // headers, so its length follows from the front's.
            ASSERT_TRUE(rear->Write(5, rearBytes.data()));
        }
        Put(*front, KS_PACKET_END_OF_PAGE, {});
    }
    // The pages come as front 0 to 9, rear 200 to 209, front 40 to 49 and rear 220 to 229. The
    // test never sets dwRearPage here; the reader changes sides by itself.
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        std::vector<uint8_t> buffer(12, 0xEE);
        READSCAN_PARAM p;
        EXPECT_EQ(Read(buffer, &p), 1u);
        EXPECT_EQ(p.dwEffectiveSize, 10u);
        EXPECT_EQ(p.blEOP, 1);
        const int sheet = page / 2;
        std::vector<uint8_t> want = page % 2 == 0 ? Bytes(10, uint8_t(40 * sheet)) : Bytes(10, uint8_t(200 + 20 * sheet));
        want.resize(12, 0);
        EXPECT_EQ(buffer, want);
    }
    EXPECT_EQ(rear->DataSize(), 0);
}

// An end-of-file report in a continuous scan: the writer counts its packet
// as a page of the pipe, so reading it must count it off again, or a device
// reader that throttles on the pipe's page count waits for room for ever.
TEST_F(ReadPipe, ContinuousEndOfFilePacketLeavesThePageCount)
{
    Watchdog dog(30, "continuous end of file");
    item->Job.dwContinuous = 1;
    ResetReaderForContinuous(item);
    Put(*front, KS_PACKET_IMAGE_DATA, Bytes(4, 1));
    Put(*front, KS_PACKET_END_OF_FILE, {});
    // Put leaves the count alone, so the two calls stand in for the writer: the count reaches 2,
    // falls to 1 with the end-of-file packet and to 0 with the end of the page.
    front->IncreasePageCount();
    Put(*front, KS_PACKET_IMAGE_DATA, Bytes(4, 5));
    Put(*front, KS_PACKET_END_OF_PAGE, {});
    front->IncreasePageCount();
    std::vector<uint8_t> buffer(16, 0xEE);
    READSCAN_PARAM p;
    Read(buffer, &p);
    EXPECT_EQ(p.blEOF, 1);
    EXPECT_EQ(front->CurrentPageCount(), 1u) << "the end-of-file packet is still counted";
    Read(buffer, &p);
    EXPECT_EQ(p.blEOP, 1);
    EXPECT_EQ(front->CurrentPageCount(), 0u);
}

// A lockstep front page can end whole before the rear read fails: its last
// image packet carries the rear side's status and still has its payload.
// The payload stays pending, so that the job end's withdraw takes it and
// reads on at the next header instead of in the middle of the image bytes.
TEST_F(ReadPipe, ContinuousStatusInAnImagePacketLeavesItsPayloadToTheWithdraw)
{
    Watchdog dog(30, "continuous status with payload");
    item->Job.dwContinuous = 1;
    ResetReaderForContinuous(item);
    Put(*front, KS_PACKET_IMAGE_DATA, Bytes(40, 1), -2010);
    Put(*front, KS_PACKET_END_OF_PAGE, {});
    std::vector<uint8_t> buffer(16, 0xEE);
    READSCAN_PARAM p;
    EXPECT_EQ(Read(buffer, &p), 0u);
    EXPECT_EQ(item->LastStatus.LastError, -2010);
    // Takes the 40 payload bytes the failed read left behind, so that only the end packet's header
    // remains.
    ReadScanWithdrawBuffer(item);
    PipePacketHeader next{};
    // Checked before the read below: with more bytes left, that read would take image data for a
    // header.
    ASSERT_EQ(front->DataSize(), static_cast<long long>(sizeof(next)));
    ASSERT_TRUE(front->Read(sizeof(next), reinterpret_cast<unsigned char*>(&next)));
    EXPECT_EQ(next.dwPacketType, uint32_t(KS_PACKET_END_OF_PAGE));
}

}  // namespace
