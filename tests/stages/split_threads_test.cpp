// The duplex and infrared/ultraviolet splitters over real pipes.
#include "stage_fixture.h"
#include "stages/de_duplex_thread.h"
#include "stages/de_iruv_thread.h"
#include "stages/image_processing_thread.h"

namespace {

// Each test queues a complete job before it runs the thread, then drains both outputs. The front
// output carries packets with headers, while the rear one carries bare image bytes.
class DeMux : public StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        Pipe(KS_PIPE_DEVICE_FRONT);
        Pipe(KS_PIPE_DEMULTIPLEX_FRONT);
        Pipe(KS_PIPE_DEMULTIPLEX_REAR);
        Request(Req(2, 8, 8), Req(2, 8, 8, 100, 4));
    }
    // Queues a one-packet page and the release that finishes the job, which lets the thread end.
    // The payload may be longer than the effective size: filler bytes count in dwSize but not in
    // dwEffectiveSize.
    void LastPacket(const std::vector<uint8_t>& payload, uint32_t effective)
    {
        PipePacketHeader h = Header(KS_PACKET_IMAGE_DATA, uint32_t(payload.size()));
        h.dwEffectiveSize = effective;
        h.blLastImagePacket = 1;
        Put(KS_PIPE_DEVICE_FRONT, h, payload);
        Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_END_OF_PAGE));
        Put(KS_PIPE_DEVICE_FRONT, Release(true));
    }
};

// The 12 effective bytes make 6 a side: one full block of 4 and a rest of 2. The second pair
// starts at byte 8, and its rear part stays at 8 + 4 = 12, so the filler 98, 99 at bytes 10 and 11
// must reach neither side.
TEST_F(DeMux, StyleThreeShortLastPairSkipsToTheRearBlockPlace)
{
    model->SetDuplexMode(3);
    item.Job.dwDemultiplexBlock = 4;
    // F F F F R R R R F F x x R R: side size 6.
    LastPacket({0, 1, 2, 3, 10, 11, 12, 13, 4, 5, 98, 99, 14, 15}, 12);
    ASSERT_TRUE(Run(DeDuplexThread));
    const std::vector<Packet> front = Drain(KS_PIPE_DEMULTIPLEX_FRONT);
    ASSERT_EQ(Types(front), (std::vector<uint32_t>{0, 3, 4}));
    // The header is rewritten for one side, so both sizes drop to 6 from the 14 and 12 that came
    // in.
    EXPECT_EQ(front[0].h.dwSize, 6u);
    EXPECT_EQ(front[0].h.dwEffectiveSize, 6u);
    EXPECT_EQ(front[0].data, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(DrainBare(KS_PIPE_DEMULTIPLEX_REAR), (std::vector<uint8_t>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_DEMULTIPLEX_FRONT]->CurrentPageCount(), 1u);
}

// Here the short pair has no filler: its rear part begins at 8 + 2 = 10, right behind the front's
// last two bytes.
TEST_F(DeMux, StyleTwoShortLastPairFollowsDirectly)
{
    model->SetDuplexMode(2);
    item.Job.dwDemultiplexBlock = 4;
    LastPacket({0, 1, 2, 3, 10, 11, 12, 13, 4, 5, 14, 15}, 12);
    ASSERT_TRUE(Run(DeDuplexThread));
    const std::vector<Packet> front = Drain(KS_PIPE_DEMULTIPLEX_FRONT);
    ASSERT_EQ(Types(front), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(front[0].data, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(DrainBare(KS_PIPE_DEMULTIPLEX_REAR), (std::vector<uint8_t>{10, 11, 12, 13, 14, 15}));
}

// A block of 0 would never advance through the packet. The thread instead sends an empty image
// packet with a non-zero status, and still passes on the end of page and the release so that the
// next stage can finish.
TEST_F(DeMux, BlockOfZeroEndsInAnErrorMarkerInsteadOfLooping)
{
    model->SetDuplexMode(1);
    item.Job.dwDemultiplexBlock = 0;
    LastPacket(Bytes(8), 8);
    ASSERT_TRUE(Run(DeDuplexThread));
    const std::vector<Packet> front = Drain(KS_PIPE_DEMULTIPLEX_FRONT);
    ASSERT_EQ(Types(front), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(front[0].h.dwSize, 0u);
    EXPECT_NE(front[0].h.lStatusLong, 0);
    EXPECT_TRUE(DrainBare(KS_PIPE_DEMULTIPLEX_REAR).empty());
}

// The first pair of blocks, 8 bytes, is complete in the 10 that came, yet not even that is
// written. The size is checked against the whole packet before anything is split.
TEST_F(DeMux, PacketShorterThanItsBlocksIsRefusedWithoutWritingHalfAPage)
{
    model->SetDuplexMode(1);
    item.Job.dwDemultiplexBlock = 4;
    // Side size 8 needs 16 bytes; only 10 came.
    LastPacket(Bytes(10), 16);
    ASSERT_TRUE(Run(DeDuplexThread));
    const std::vector<Packet> front = Drain(KS_PIPE_DEMULTIPLEX_FRONT);
    ASSERT_EQ(Types(front), (std::vector<uint32_t>{0, 3, 4}));
    EXPECT_EQ(front[0].h.dwSize, 0u);
    EXPECT_TRUE(DrainBare(KS_PIPE_DEMULTIPLEX_REAR).empty());
}

TEST_F(DeMux, OpenLengthGrowsTheRearPipeInsteadOfWaitingForItsReader)
{
    // The rear reader of an open-length page may lag the whole page behind:
    // here it reads nothing until the thread has ended.
    model->SetDuplexMode(1);
    const uint32_t block = 0x100000;
    item.Job.dwDemultiplexBlock = block;
    // The line count of 0xFFFFFFFF marks the page as open-length.
    SCANPARAMETER_UNION d = Req(2, 8, 8, 0xFFFFFFFFu, 4);
    Request(Req(2, 8, 8), d);
    CExtPipe* rear = item.Resources.pPipe[KS_PIPE_DEMULTIPLEX_REAR];
    rear->Reset(0, 0);
    // Read before the run, because the pipe grows during it and the old limit is what the result
    // is compared with.
    const long long capacity = rear->MaximumAllocateSize();
    const int packets = 6;  // 6 MiB of rear bytes against a ring of 4 MiB
    for (int i = 0; i < packets; ++i) {
        PipePacketHeader h = Header(KS_PACKET_IMAGE_DATA, 2 * block);
        // Only the sixth packet is flagged as the last of the page.
        h.blLastImagePacket = i + 1 == packets;
        Put(KS_PIPE_DEVICE_FRONT, h, std::vector<uint8_t>(2 * block, uint8_t(i)));
    }
    Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_END_OF_PAGE));
    Put(KS_PIPE_DEVICE_FRONT, Release(true));
    ASSERT_TRUE(Run(DeDuplexThread));
    // The rear pipe holds image bytes alone, 6 * 0x100000, with no headers added to the count.
    EXPECT_EQ(rear->DataSize(), (long long)packets * block);
    EXPECT_GT(rear->DataSize(), capacity);
    EXPECT_GT(rear->TotalBufferSize(), 4 * 0x100000);
    const std::vector<Packet> front = Drain(KS_PIPE_DEMULTIPLEX_FRONT);
    // Six image packets plus the end of page and the release.
    ASSERT_EQ(front.size(), size_t(packets + 2));
    for (int i = 0; i < packets; ++i)
        EXPECT_EQ(front[i].h.dwSize, block);
}

// The input interleaves three bytes a pixel. The thread separates the channels and gathers them in
// the two holding pipes, then emits them as separate pages on a single output pipe.
class IRUV : public StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        Pipe(KS_PIPE_DEVICE_FRONT);
        Pipe(KS_PIPE_SPLITTER_OUT);
        Pipe(KS_PIPE_INFRARED_HOLD);
        Pipe(KS_PIPE_ULTRAVIOLET_HOLD);
    }
    // A page of 2 lines of 4 pixels; pixel p holds {p, 100 + p, 200 + p}.
    void Page(bool finished)
    {
        // The 8 pixels give 24 bytes, which agrees with the page information: 4 pixels wide, 2
        // lines, 24 bits, 12 bytes a line. The value ranges do not overlap, so an output byte
        // tells which channel it came from.
        std::vector<uint8_t> data;
        for (uint8_t p = 0; p < 8; ++p)
            data.insert(data.end(), {p, uint8_t(100 + p), uint8_t(200 + p)});
        Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_IMAGE_DATA, 24), data);
        Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE), InfoPayload(4, 2, 24, 12));
        Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_END_OF_PAGE));
        Put(KS_PIPE_DEVICE_FRONT, Release(finished));
    }
};

// The application asks for 8 bits while the device delivers 24. The second byte of each pixel
// becomes the infrared page and the third the ultraviolet one; the first byte appears in neither.
TEST_F(IRUV, InfraredUltravioletPageBecomesTwoPages)
{
    Request(Req(6, 8, 4), Req(6, 24, 4));
    Page(true);
    ASSERT_TRUE(Run(DeIRUVThread));
    const std::vector<Packet> out = Drain(KS_PIPE_SPLITTER_OUT);
    // One input page gives two full sets of image, page information, end of page and release.
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 6, 3, 4, 0, 6, 3, 4}));
    EXPECT_EQ(out[0].data, (std::vector<uint8_t>{100, 101, 102, 103, 104, 105, 106, 107}));
    EXPECT_EQ(out[0].h.dwSize, 8u);
    EXPECT_EQ(out[4].data, (std::vector<uint8_t>{200, 201, 202, 203, 204, 205, 206, 207}));
    EXPECT_EQ(InfoOf(out[1]).dwImageScanMode, 1024u);
    // The page information is recomputed for a single channel: 4 * 2 = 8 bytes in all and 4 a
    // line, down from 24 and 12.
    EXPECT_EQ(InfoOf(out[1]).dwImageSize, 8u);
    EXPECT_EQ(InfoOf(out[1]).dwBytesPerLine, 4u);
    EXPECT_EQ(InfoOf(out[5]).dwImageScanMode, 2048u);
    // The infrared page's end does not finish the job; the ultraviolet one does.
    EXPECT_EQ(out[3].h.blJobFinished, 0);
    EXPECT_EQ(out[3].h.bADFStatus, 1);
    EXPECT_EQ(out[7].h.blJobFinished, 1);
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_SPLITTER_OUT]->CurrentPageCount(), 2u);
}

// Waiting for room in a full holding pipe would never end, because the only reader is the thread
// doing the waiting. The pipes have to grow instead.
TEST_F(IRUV, PageLargerThanTheHoldingPipesIsHeldWhole)
{
    // 5 MiB per channel against holding rings of 4 MiB that only this
    // thread drains, at the page's end.
    Request(Req(6, 8, 1024), Req(6, 24, 1024));
    const uint32_t pixels = 5 * 0x100000;
    std::vector<uint8_t> data(size_t(pixels) * 3);
    for (size_t p = 0; p < pixels; ++p) {
        // The ultraviolet byte is always the infrared one plus 1 (modulo 256), so swapped channels
        // would be noticed.
        data[3 * p + 1] = uint8_t(p);
        data[3 * p + 2] = uint8_t(p + 1);
    }
    Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_IMAGE_DATA, uint32_t(data.size())), data);
    Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_END_OF_PAGE));
    Put(KS_PIPE_DEVICE_FRONT, Release(true));
    ASSERT_TRUE(Run(DeIRUVThread));
    const std::vector<Packet> out = Drain(KS_PIPE_SPLITTER_OUT);
    // No page information was queued, so none appears in the output.
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 3, 4, 0, 3, 4}));
    // The sizes are asserted first because the last byte of each page is indexed below.
    ASSERT_EQ(out[0].data.size(), pixels);
    ASSERT_EQ(out[3].data.size(), pixels);
    EXPECT_EQ(out[0].data[pixels - 1], uint8_t(pixels - 1));
    EXPECT_EQ(out[3].data[pixels - 1], uint8_t(pixels));
}

// In colour mode the first page is the normal one and the second carries infrared and ultraviolet.
// Two input pages therefore become three output pages of four packets each.
TEST_F(IRUV, NormalPagesAlternateWithInfraredUltravioletPages)
{
    Request(Req(4, 24, 4), Req(4, 24, 4));
    // Not finished, so the thread goes on to the second page.
    Page(false);
    Page(true);
    ASSERT_TRUE(Run(DeIRUVThread));
    const std::vector<Packet> out = Drain(KS_PIPE_SPLITTER_OUT);
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 6, 3, 4, 0, 6, 3, 4, 0, 6, 3, 4}));
    EXPECT_EQ(out[0].h.dwSize, 24u) << "the normal page passes unchanged";
    EXPECT_EQ(out[4].h.dwSize, 8u);
    EXPECT_EQ(out[8].h.dwSize, 8u);
}

// Each page takes four packets, so the image data sits at 0, 4 and 8 and the page information at
// 1, 5 and 9. A page kind without a chain must still come out in its place, with its scan mode
// intact.
TEST_F(IRUV, ProcessingStageRunsEachPageThroughTheChainOfItsKind)
{
    // The splitter's output as the processing stage reads it: normal, IR, UV.
    IrUvProcessingInput();
    ASSERT_TRUE(Run(ImageProcesingThread));
    const std::vector<Packet> out = Drain(KS_PIPE_IMAGE_OUT_FRONT);
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 6, 3, 4, 0, 6, 3, 4, 0, 6, 3, 4}));
    EXPECT_EQ(out[0].h.dwSize, 8u) << "normal page through the front chain";
    EXPECT_EQ(out[4].h.dwSize, 8u) << "no infrared chain: passed unchanged";
    EXPECT_EQ(out[4].data, Bytes(8));
    EXPECT_EQ(InfoOf(out[5]).dwImageScanMode, 1024u);
    EXPECT_EQ(InfoOf(out[9]).dwImageScanMode, 2048u);
    EXPECT_EQ(InfoOf(out[9]).dwImageHeight, 2u);
}

}  // namespace
