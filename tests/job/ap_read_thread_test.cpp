// The per-page reader thread against hand-made packet streams in real
// pipes: the size it gives each page of an infrared/ultraviolet job, and
// the final image information of pages whose size the device reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "job/job_engine_state.h"
#include "job/job_resources.h"
#include "job/job_start.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/ap_read_thread.h"
#include "registry/scanner_item.h"
#include "watchdog.h"

namespace {

const KsPipeLimits kLimits{2, 1ULL << 40};

struct Call {
    std::vector<uint8_t> bytes;
    long lines;
    long pixels;
    std::vector<int64_t> statuses;
};

std::vector<Call>* g_calls = nullptr;

long Record(DWORD, void*, void* data, DWORD size, long lines, long pixels, void* list)
{
    Call c;
    for (int64_t code : static_cast<const STATUSLIST_VER200*>(list)->Status)
        if (code != 0)
            c.statuses.push_back(code);
    if (data != nullptr && size != 0xFFFFFFFFu)
        c.bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    c.lines = lines;
    c.pixels = pixels;
    g_calls->push_back(c);
    return 0;
}

class ApReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        item = static_cast<CScannerManagerScannerItem*>(::operator new(sizeof(CScannerManagerScannerItem)));
        ASSERT_TRUE(InternalInitializeItem(item));
        scanner = std::make_unique<CScanner>();
        item->pScanner = scanner.get();
        front = std::make_unique<CExtPipe>(kLimits, 0, 0);
        item->Resources.pPipe[KS_PIPE_READ_FRONT] = front.get();
        item->Resources.dwApplicationBlockSize = 0;
        buffer.assign(1 << 16, 0);
        item->Resources.pApplicationBuffer = buffer.data();
        JobStateOf(item).qwApplicationBufferSize = buffer.size();
        item->Reader.pImageCallback = Record;
        item->byPaperStatus = 1;
        g_calls = &calls;
    }
    void TearDown() override
    {
        item->Resources.pApplicationBuffer = nullptr;
        item->Resources.pPipe[KS_PIPE_READ_FRONT] = nullptr;
        InternalDeleteItem(item);
        ::operator delete(item);
        g_calls = nullptr;
    }

    void Request(uint32_t scanMode, uint8_t bits, uint32_t pixels, uint32_t lines, uint32_t bytesPerLine,
                 uint16_t ctrlMode = 0)
    {
        SCANPARAMETER_UNION a{};
        a.Version = 200;
        a.ScanMode = scanMode;
        a.BitsPerPixel = bits;
        a.PixelNum = pixels;
        a.LineNum = lines;
        a.BytesPerLine = bytesPerLine;
        a.ScanMethod = 1;
        a.CtrlMode = ctrlMode;
        scanner->SetAPScanParameter(&a);
    }
    void Put(uint32_t type, const std::vector<uint8_t>& payload)
    {
        PipePacketHeader h = MakePacketHeader(type);
        h.bADFStatus = 1;
        h.dwSize = uint32_t(payload.size());
        h.dwEffectiveSize = h.dwSize;
        ASSERT_TRUE(front->Write(sizeof(h), reinterpret_cast<unsigned char*>(&h)));
        if (!payload.empty())
            ASSERT_TRUE(front->Write(uint32_t(payload.size()), payload.data()));
    }
    void PutInformation(uint32_t width, uint32_t height, uint32_t size = 0)
    {
        PipeImageInformation info{};
        info.dwImageWidth = width;
        info.dwImageHeight = height;
        info.dwImageSize = size;
        const auto* b = reinterpret_cast<const uint8_t*>(&info);
        Put(KS_PACKET_PAGE_INFO, std::vector<uint8_t>(b, b + sizeof(info)));
    }
    // One page through the reader, as KSStartScan runs it for page `page`.
    void ReadPage(uint32_t page)
    {
        item->dwPageCounter = page;
        StartPage(item);
        APReadThread(item);
    }
    size_t Delivered() const
    {
        size_t n = 0;
        for (const Call& c : calls)
            n += c.bytes.size();
        return n;
    }

    CScannerManagerScannerItem* item = nullptr;
    std::unique_ptr<CScanner> scanner;
    std::unique_ptr<CExtPipe> front;
    std::vector<uint8_t> buffer;
    std::vector<Call> calls;
};

// A colour job with infrared and ultraviolet: 24-bit visible pages of 3
// bytes a pixel, then an infrared and an ultraviolet page of one byte a
// pixel each. A page given the visible size would wait for bytes that
// never come or take the next channel's bytes.
TEST_F(ApReader, InfraredAndUltravioletPagesHaveOneByteAPixel)
{
    Watchdog dog(30, "ir/uv pages");
    const uint32_t pixels = 16, lines = 4;
    Request(0x0A000004, 24, pixels, lines, pixels * 3);
    struct Row {
        uint32_t page;
        size_t bytes;
        uint32_t modeBit;
    };
    const Row rows[] = {{1, pixels * 3 * lines, 0}, {2, pixels * lines, 0x400}, {3, pixels * lines, 0x800},
                        {4, pixels * 3 * lines, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page);
        calls.clear();
        Put(KS_PACKET_IMAGE_DATA, std::vector<uint8_t>(row.bytes, uint8_t(row.page)));
        Put(KS_PACKET_END_OF_PAGE, {});
        ReadPage(row.page);
        EXPECT_EQ(Delivered(), row.bytes);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().lines, long(lines));
        EXPECT_EQ(item->Reader.LastPage.dwBytesPerLine, row.bytes / lines);
        EXPECT_EQ(item->Reader.LastPage.dwHeight, lines);
        if (row.modeBit != 0)
            EXPECT_EQ(item->Reader.LastPage.dwDeviceModeBit, row.modeBit);
        EXPECT_EQ(front->DataSize(), int64_t(sizeof(PipePacketHeader)))
            << "the page took exactly its own bytes; its end packet is the page end's";
        front->Reset();
    }
}

TEST_F(ApReader, OneChannelJobsAlternateVisibleAndChannelPages)
{
    Watchdog dog(30, "ir pages");
    const uint32_t pixels = 8, lines = 2;
    for (uint32_t format : {8u, 9u}) {
        SCOPED_TRACE(format);
        Request((format << 24) | 2, 8, pixels, lines, pixels);  // grey: both sides one byte a pixel
        for (uint32_t page = 1; page <= 2; ++page) {
            calls.clear();
            Put(KS_PACKET_IMAGE_DATA, std::vector<uint8_t>(pixels * lines, 7));
            Put(KS_PACKET_END_OF_PAGE, {});
            ReadPage(page);
            EXPECT_EQ(Delivered(), size_t(pixels * lines));
            front->Reset();
            if (page == 2)
                EXPECT_EQ(item->Reader.LastPage.dwDeviceModeBit, format == 8 ? 0x400u : 0x800u);
        }
    }
}

// A coded page's height comes from the device, but never exceeds the
// lines asked for; with CtrlMode bit 1 the page is exactly as long as asked.
TEST_F(ApReader, CodedPageHeightIsCappedOrFixedByTheRequest)
{
    Watchdog dog(30, "coded heights");
    struct Row {
        const char* name;
        uint32_t scanMode;
        uint16_t ctrlMode;
        uint32_t deviceHeight;
        uint32_t expected;
    };
    const Row rows[] = {
        {"YCC shorter page keeps its height", 0x01000004, 0, 80, 80},
        {"YCC longer page is capped", 0x01000004, 0, 130, 100},
        {"YCC 4:2:0 capped", 0x02000004, 0, 120, 100},
        {"JPEG capped", 0x03000004, 0, 150, 100},
        {"fixed length sets the height", 0x01000004, 2, 80, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        Request(row.scanMode, 24, 64, 100, 192, row.ctrlMode);
        item->Reader.byFillWithZeros = 1;  // coded pages end where the device ends them
        Put(KS_PACKET_IMAGE_DATA, std::vector<uint8_t>(500, 1));
        PutInformation(64, row.deviceHeight);
        Put(KS_PACKET_END_OF_PAGE, {});
        ReadPage(1);
        front->Reset();
        EXPECT_EQ(item->Reader.LastPage.dwHeight, row.expected);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().lines, long(row.expected));
        EXPECT_EQ(calls.back().pixels, 64);
        // Blocks before the end report unknown lines: a YCC page's size is
        // the device's, not its byte count.
        for (size_t i = 0; i + 1 < calls.size(); ++i)
            EXPECT_EQ(calls[i].lines, -1);
    }
}

TEST_F(ApReader, FixedLengthQuarterTurnSwapsTheSides)
{
    Watchdog dog(30, "rotated height");
    scanner->HWProcessFlag(1) = 1;  // the device may reshape the image
    for (uint8_t rotate : {0, 1, 3}) {
        SCOPED_TRACE(int(rotate));
        calls.clear();
        HWIMAGEPROCPARAMETER_UNION hw{};
        hw.Rotate = rotate;
        scanner->SetAPHWImageProcParm(&hw, 0);
        Request(0x03000004, 24, 64, 100, 192, 2);
        item->Reader.byFillWithZeros = 1;
        Put(KS_PACKET_IMAGE_DATA, std::vector<uint8_t>(300, 1));
        PutInformation(64, 90);
        Put(KS_PACKET_END_OF_PAGE, {});
        ReadPage(1);
        front->Reset();
        const bool turned = rotate != 0;
        EXPECT_EQ(item->Reader.LastPage.dwWidth, turned ? 100u : 64u);
        EXPECT_EQ(item->Reader.LastPage.dwHeight, turned ? 64u : 100u);
    }
}

// A raw page of fixed length whose device page ends early: the page keeps
// its asked length, the rest made of the padding colour, whether it comes
// in one block or in blocks of the application's size (which then hand on
// whole blocks of whole pixels here). Whatever was in the buffer before
// must not show through.
TEST_F(ApReader, ShortFixedLengthPageIsPaddedToItsLengthInEveryBlockSize)
{
    Watchdog dog(30, "short page");
    const uint8_t pad[3] = {11, 22, 33};
    std::memcpy(item->byPaddingColor, pad, 3);
    constexpr uint32_t kPixels = 10, kLines = 8, kLine = 3 * kPixels;
    std::vector<uint8_t> data(3 * kLine);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(100 + i % 97);
    std::vector<uint8_t> want = data;
    while (want.size() < kLines * kLine)
        want.insert(want.end(), pad, pad + 3);
    for (uint32_t block : {0u, 2 * kLine, kLine + kLine / 2, 3u}) {
        SCOPED_TRACE(block);
        calls.clear();
        std::fill(buffer.begin(), buffer.end(), uint8_t(0xEE));  // what an earlier page left
        item->Resources.dwApplicationBlockSize = block;
        Request(4, 24, kPixels, kLines, kLine);
        item->Reader.byFillWithZeros = 0;
        Put(KS_PACKET_IMAGE_DATA, data);
        Put(KS_PACKET_END_OF_PAGE, {});
        ReadPage(1);
        front->Reset();
        std::vector<uint8_t> got;
        for (const Call& c : calls)
            got.insert(got.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(got, want);
    }
}

// A JPEG page that ends with fewer bytes than the device gave as its
// image size did not arrive whole: the page ends with a transfer failure
// and no end of page, and none of it reaches the caller as a page. A page
// that came whole, in one piece or in two split by an end of data, ends
// normally.
TEST_F(ApReader, ShortJpegPageIsAFailureNotAPage)
{
    Watchdog dog(30, "short jpeg page");
    struct Row {
        const char* name;
        size_t first, second;  // bytes before and after an end of data (0: none)
        uint32_t size;          // the device's image size
        bool whole;
    };
    const Row rows[] = {
        {"whole page", 400, 0, 400, true},
        {"size unknown", 400, 0, 0, true},
        {"short page", 300, 0, 400, false},
        {"whole in two pieces", 250, 150, 400, true},
        {"short in two pieces", 250, 50, 400, false},
        {"whole, then an empty end", 400, 0, 400, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Request(0x06000002, 8, 64, 100, 64);
        scanner->DeviceParameters() = scanner->AppParameters();
        item->Reader.byFillWithZeros = 1;
        item->Reader.CarryOver = KsEndOfFileCarryOver{};
        item->LastStatus.LastError = 0;
        const bool twoPieces = row.second != 0 || std::string(row.name).find("empty") != std::string::npos;
        Put(KS_PACKET_IMAGE_DATA, std::vector<uint8_t>(row.first, 1));
        PutInformation(64, twoPieces ? 40 : 50, twoPieces ? uint32_t(row.first) : row.size);
        if (twoPieces) {
            Put(KS_PACKET_END_OF_FILE, {});
            Put(KS_PACKET_IMAGE_DATA, std::vector<uint8_t>(row.second, 2));
            PutInformation(64, 50, row.size);
        }
        Put(KS_PACKET_END_OF_PAGE, {});
        std::vector<int64_t> statuses;
        for (int piece = 0; piece < (twoPieces ? 2 : 1); ++piece) {
            calls.clear();
            ReadPage(1);
            for (const Call& c : calls)
                statuses.insert(statuses.end(), c.statuses.begin(), c.statuses.end());
        }
        front->Reset();
        const bool eop = std::find(statuses.begin(), statuses.end(), -2022) != statuses.end();
        const bool failed = std::find(statuses.begin(), statuses.end(), -2023) != statuses.end();
        EXPECT_EQ(eop, row.whole);
        EXPECT_EQ(failed, !row.whole);
        if (!row.whole)
            EXPECT_EQ(item->LastStatus.LastError, -2023);
    }
}

// A continuous page of fixed length read in one block after a page whose
// packets said the feeder is empty: the reader answers with zeros and no
// end, and the page must end there, padded to its length, not be read for
// ever.
TEST_F(ApReader, FixedLengthPageEndsWhenTheFeederIsEmptyWithoutAnEnd)
{
    Watchdog dog(30, "empty feeder, fixed length");
    item->Job.dwContinuous = 1;
    Request(2, 8, 16, 8, 16, 6);
    item->Reader.byFillWithZeros = 0;
    ResetReaderForContinuous(item);
    PipePacketHeader h = MakePacketHeader(KS_PACKET_IMAGE_DATA);
    h.bADFStatus = 0;  // the feeder is empty now
    h.dwSize = h.dwEffectiveSize = 16 * 8;
    ASSERT_TRUE(front->Write(sizeof(h), reinterpret_cast<unsigned char*>(&h)));
    const std::vector<uint8_t> bytes(h.dwSize, 9);
    ASSERT_TRUE(front->Write(h.dwSize, bytes.data()));
    ReadPage(1);
    ASSERT_EQ(Delivered(), 16u * 8u);
    calls.clear();
    ReadPage(2);
    EXPECT_EQ(Delivered(), 16u * 8u);
}

// A continuous page of fixed length read in one block that the device ends
// short with an end of scan: padded to its length, as at an end of page.
TEST_F(ApReader, FixedLengthPageEndsShortAtAnEndOfScan)
{
    Watchdog dog(30, "end of scan, fixed length");
    item->Job.dwContinuous = 1;
    Request(2, 8, 16, 8, 16, 6);
    item->Reader.byFillWithZeros = 0;
    ResetReaderForContinuous(item);
    Put(KS_PACKET_IMAGE_DATA, std::vector<uint8_t>(40, 9));
    Put(KS_PACKET_END_OF_SCAN, {});
    ReadPage(1);
    EXPECT_EQ(Delivered(), 16u * 8u);
}

}  // namespace
