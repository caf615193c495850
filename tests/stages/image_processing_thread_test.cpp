// The image-processing stage thread over real pipes and chains: what it
// writes for pages, page information, chain output sizes, cancel, and the
// page counts it moves.
#include "stage_fixture.h"
#include "stages/image_processing_thread.h"

namespace {

// One-sided pages: Simplex sets up pipes, request and chain, and Page queues its packets before
// Run, so all input is waiting when the thread starts.
class ImageProcessing : public StageFixture {
protected:
    void Simplex()
    {
        Pipe(KS_PIPE_IMAGE_IN_FRONT);
        Pipe(KS_PIPE_IMAGE_OUT_FRONT);
        // Colour lines of 33 pixels in, grey lines out.
        Request(Req(2, 8, 33), Req(4, 24, 33));
        Chain(KS_CHAIN_FRONT, KS_STAGE_C24_TO_G8, 33);
    }
    // Queues one page in the order the thread meets it: image data, page information if wanted,
    // end of page, release. The last page of a test passes finished as true. Each data packet is
    // one line, 33 pixels * 3 bytes = 99.
    void Page(int packets, bool info, bool finished)
    {
        for (int i = 0; i < packets; ++i) {
            PipePacketHeader h = Header(KS_PACKET_IMAGE_DATA, 99);
            h.blLastImagePacket = i + 1 == packets;
            Put(KS_PIPE_IMAGE_IN_FRONT, h, Bytes(99, uint8_t(i)));
        }
        if (info)
            Put(KS_PIPE_IMAGE_IN_FRONT, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE),
                InfoPayload(33, packets, 99u * packets, 99));
        Put(KS_PIPE_IMAGE_IN_FRONT, Header(KS_PACKET_END_OF_PAGE));
        Put(KS_PIPE_IMAGE_IN_FRONT, Release(finished));
        // No earlier stage runs here, so the page is counted on the input pipe by hand; the thread
        // must move this count to the output pipe.
        item.Resources.pPipe[KS_PIPE_IMAGE_IN_FRONT]->IncreasePageCount();
    }
};

TEST_F(ImageProcessing, SimplexPageReportsTheProcessedSize)
{
    Simplex();
    Page(3, true, true);
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<Packet> out = Drain(KS_PIPE_IMAGE_OUT_FRONT);
    // Packet types: 0 image data, 6 page information, 3 end of page, 4 release.
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 0, 0, 6, 3, 4}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].h.dwSize, 33u);
        EXPECT_EQ(out[i].data.size(), 33u);
    }
    EXPECT_EQ(out[2].h.blLastImagePacket, 1);
    const InfoFields info = InfoOf(out[3]);
    EXPECT_EQ(info.dwImageWidth, 33u);
    // The information fed in said 3 * 99 = 297 bytes; what comes out counts the chain's output, 3
    // * 33 = 99.
    EXPECT_EQ(info.dwImageSize, 99u);
    EXPECT_EQ(info.dwImageHeight, 3u);
    EXPECT_EQ(info.dwBytesPerLine, 33u);
    EXPECT_EQ(info.dwImageScanMode, 16u);
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_IMAGE_IN_FRONT]->CurrentPageCount(), 0u);
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_IMAGE_OUT_FRONT]->CurrentPageCount(), 1u);
}

TEST_F(ImageProcessing, PageWithoutPageInformationIsStillCountedOnce)
{
    Simplex();
    Page(2, false, false);
    Page(1, true, true);
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<Packet> out = Drain(KS_PIPE_IMAGE_OUT_FRONT);
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 0, 3, 4, 0, 6, 3, 4}));
    // The second page's total starts afresh at the first page's end.
    EXPECT_EQ(InfoOf(out[5]).dwImageSize, 33u);
    // Both pages have moved, though the first brought no page information: the move does not
    // depend on a type 6 packet.
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_IMAGE_IN_FRONT]->CurrentPageCount(), 0u);
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_IMAGE_OUT_FRONT]->CurrentPageCount(), 2u);
}

TEST_F(ImageProcessing, CancelDiscardsLaterPagesButControlPacketsPass)
{
    Simplex();
    item.dwCancel = 1;  // seen at the first release-unit packet
    Page(2, true, false);
    Page(2, true, true);
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<Packet> out = Drain(KS_PIPE_IMAGE_OUT_FRONT);
    // The first page's data pass because the cancel is taken up at its release; of the second page
    // just types 6, 3 and 4 come through.
    EXPECT_EQ(Types(out), (std::vector<uint32_t>{0, 0, 6, 3, 4, 6, 3, 4}));
}

TEST_F(ImageProcessing, ChainFailureBecomesAnErrorMarkerAndLaterDataAreDropped)
{
    Pipe(KS_PIPE_IMAGE_IN_FRONT);
    Pipe(KS_PIPE_IMAGE_OUT_FRONT);
    Request(Req(2, 8, 33), Req(4, 24, 33));
    BrokenChain(KS_CHAIN_FRONT, 33);
    Page(2, true, false);
    Page(1, true, true);
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<Packet> out = Drain(KS_PIPE_IMAGE_OUT_FRONT);
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 6, 3, 4, 6, 3, 4}));
    // The first packet becomes a marker of size 0 that carries the chain's own error. The page's
    // second packet and the next page's data are dropped, while the control packets of both pages
    // still follow.
    EXPECT_EQ(out[0].h.dwSize, 0u);
    EXPECT_EQ(out[0].h.lStatusLong, chains.back()->GetLastError());
    EXPECT_NE(out[0].h.lStatusLong, 0);
}

// Two-sided jobs without device JPEG: packet headers travel on the front pipes, and the rear pipes
// carry bare bytes. Both sides must therefore give the same number of bytes, or the rear stream
// could not be matched to the front's packets.
class Lockstep : public StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        item.Job.dwDuplex = 1;
        Pipe(KS_PIPE_IMAGE_IN_FRONT);
        Pipe(KS_PIPE_IMAGE_IN_REAR);
        Pipe(KS_PIPE_IMAGE_OUT_FRONT);
        Pipe(KS_PIPE_IMAGE_OUT_REAR);
        Request(Req(4, 24, 100), Req(4, 24, 100, 100, 4));
    }
    // Two packets of one colour line each on both sides, the second the last.
    void Feed()
    {
        for (int i = 0; i < 2; ++i) {
            PipePacketHeader h = Header(KS_PACKET_IMAGE_DATA, 300);
            h.blLastImagePacket = i == 1;
            Put(KS_PIPE_IMAGE_IN_FRONT, h, Bytes(300, 1));
            PutBare(KS_PIPE_IMAGE_IN_REAR, Bytes(300, 2));
        }
        Put(KS_PIPE_IMAGE_IN_FRONT, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE), InfoPayload(100, 2, 600, 300));
        Put(KS_PIPE_IMAGE_IN_FRONT, Header(KS_PACKET_END_OF_PAGE));
        Put(KS_PIPE_IMAGE_IN_FRONT, Release(true));
    }
};

TEST_F(Lockstep, ShorterRearSideIsEvenedOutWithZeroBytes)
{
    Chain(KS_CHAIN_FRONT, KS_STAGE_NO_PROCESSING, 100);
    Chain(KS_CHAIN_REAR, KS_STAGE_C24_TO_G8, 100);
    Feed();
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<Packet> front = Drain(KS_PIPE_IMAGE_OUT_FRONT);
    ASSERT_EQ(Types(front), (std::vector<uint32_t>{0, 0, 6, 3, 4}));
    EXPECT_EQ(front[0].h.dwSize, 300u);
    EXPECT_EQ(front[1].h.dwSize, 300u);
    const InfoFields info = InfoOf(front[2]);
    // In lockstep the page information leaves height and size at 0 instead of passing on the 2
    // lines and 600 bytes it was fed.
    EXPECT_EQ(info.dwImageHeight, 0u);
    EXPECT_EQ(info.dwImageSize, 0u);
    EXPECT_EQ(info.dwBytesPerLine, 300u);
    EXPECT_EQ(info.dwImageScanMode, 128u);
    const std::vector<uint8_t> rear = DrainBare(KS_PIPE_IMAGE_OUT_REAR);
    // The rear chain gives 2 * 100 bytes against the front's 2 * 300, so 600 - 200 = 400 zero
    // bytes follow the real data.
    ASSERT_EQ(rear.size(), 600u);
    EXPECT_EQ(std::count(rear.begin() + 200, rear.end(), 0), 400);
}

TEST_F(Lockstep, ShorterFrontSideCarriesTheZeroBytesInItsLastPacket)
{
    Chain(KS_CHAIN_FRONT, KS_STAGE_C24_TO_G8, 100);
    Chain(KS_CHAIN_REAR, KS_STAGE_NO_PROCESSING, 100);
    Feed();
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<Packet> front = Drain(KS_PIPE_IMAGE_OUT_FRONT);
    ASSERT_EQ(Types(front), (std::vector<uint32_t>{0, 0, 6, 3, 4}));
    EXPECT_EQ(front[0].h.dwSize, 100u);
    // The front is 600 - 200 = 400 bytes short; the gap is closed in the last packet, 100 + 400 =
    // 500, and dwSize must cover the zeros too.
    ASSERT_EQ(front[1].h.dwSize, 500u);
    EXPECT_EQ(std::count(front[1].data.begin() + 100, front[1].data.end(), 0), 400);
    EXPECT_EQ(DrainBare(KS_PIPE_IMAGE_OUT_REAR), [] {
        std::vector<uint8_t> v = Bytes(300, 2);
        // The copy is needed because insert must not be given a range of the vector it grows.
        std::vector<uint8_t> w = v;
        v.insert(v.end(), w.begin(), w.end());
        return v;
    }());
}

TEST_F(Lockstep, FailingRearChainLeavesNoRearBytesBehindTheMarker)
{
    Chain(KS_CHAIN_FRONT, KS_STAGE_NO_PROCESSING, 100);
    BrokenChain(KS_CHAIN_REAR, 100);
    Feed();
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<Packet> front = Drain(KS_PIPE_IMAGE_OUT_FRONT);
    // The front chain works, but its lines are withheld as well: one marker of size 0 stands for
    // both sides.
    ASSERT_EQ(Types(front), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_EQ(front[0].h.dwSize, 0u);
    EXPECT_NE(front[0].h.lStatusLong, 0);
    EXPECT_TRUE(DrainBare(KS_PIPE_IMAGE_OUT_REAR).empty());
    // The second pair of lines is still read and dropped after the failure; bytes left in one
    // input would put the sides out of step.
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_IMAGE_IN_FRONT]->DataSize(), 0);
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_IMAGE_IN_REAR]->DataSize(), 0);
}

TEST_F(Lockstep, CancelledJobDiscardsBothSidesInStep)
{
    Chain(KS_CHAIN_FRONT, KS_STAGE_NO_PROCESSING, 100);
    Chain(KS_CHAIN_REAR, KS_STAGE_NO_PROCESSING, 100);
    item.dwCancel = 1;
    Put(KS_PIPE_IMAGE_IN_FRONT, Release(false));  // the cancel is copied here
    Feed();
    ASSERT_TRUE(Run(ImageProcesingThread));
    // The leading 4 is the extra release; both pairs of lines after it are discarded, and the
    // page's own control packets pass.
    EXPECT_EQ(Types(Drain(KS_PIPE_IMAGE_OUT_FRONT)), (std::vector<uint32_t>{4, 6, 3, 4}));
    EXPECT_TRUE(DrainBare(KS_PIPE_IMAGE_OUT_REAR).empty());
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_IMAGE_IN_REAR]->DataSize(), 0);
}

// With device JPEG the rear side has headers, page information and a page end of its own, unlike
// the lockstep jobs. Each side runs as a separate page through its own chain, and different output
// sizes are not evened out.
TEST_F(StageFixture, SidesOfAJpegDuplexJobAreProcessedOnePageAtATime)
{
    item.Job.dwDuplex = 1;
    item.Job.dwDeviceJpeg = 1;
    item.Job.dwJpegWithChain = 1;
    Pipe(KS_PIPE_IMAGE_IN_FRONT);
    Pipe(KS_PIPE_IMAGE_IN_REAR);
    Pipe(KS_PIPE_IMAGE_OUT_FRONT);
    Pipe(KS_PIPE_IMAGE_OUT_REAR);
    Request(Req(2, 8, 33), Req(4, 24, 33, 100, 4));
    Chain(KS_CHAIN_FRONT, KS_STAGE_C24_TO_G8, 33);
    Chain(KS_CHAIN_REAR, KS_STAGE_NO_PROCESSING, 33);
    for (int side : {KS_PIPE_IMAGE_IN_FRONT, KS_PIPE_IMAGE_IN_REAR}) {
        Put(side, Header(KS_PACKET_IMAGE_DATA, 99), Bytes(99));
        Put(side, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE), InfoPayload(33, 1, 99, 99));
        Put(side, Header(KS_PACKET_END_OF_PAGE));
        // The front page's end does not finish the job of a duplex sheet.
        Put(side, Release(true));
    }
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<Packet> front = Drain(KS_PIPE_IMAGE_OUT_FRONT);
    const std::vector<Packet> rear = Drain(KS_PIPE_IMAGE_OUT_REAR);
    ASSERT_EQ(Types(front), (std::vector<uint32_t>{0, 6, 3, 4}));
    ASSERT_EQ(Types(rear), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_EQ(front[0].h.dwSize, 33u);
    EXPECT_EQ(rear[0].h.dwSize, 99u);
    // Each side's total counts its own output: 33 in front, and 99 at the rear rather than 33 + 99
    // = 132.
    EXPECT_EQ(InfoOf(front[1]).dwImageSize, 33u);
    EXPECT_EQ(InfoOf(rear[1]).dwImageSize, 99u);
}

}  // namespace
