// The JPEG decode and encode stage threads over real pipes, with the
// driver's own JPEG codec library behind the wrapper.
#include <algorithm>
#include <cmath>

#include "jpeg_wrapper/pictavo.h"
#include "stage_fixture.h"
#include "stages/jpeg_decode_thread.h"
#include "stages/jpeg_encode_thread.h"

namespace {

// One width serves the pages, the requests and the page information. At 8 bits a pixel it is also
// the number of bytes per line, so the tests pass it for both.
constexpr uint32_t kWidth = 64;

// A smooth grey page: line y holds (y / 4 + x + shift) mod 200 + 20.
std::vector<uint8_t> GreyPage(uint32_t lines, uint32_t shift = 0)
{
    std::vector<uint8_t> p(size_t(kWidth) * lines);
    for (uint32_t y = 0; y < lines; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            p[size_t(y) * kWidth + x] = uint8_t((y / 4 + x + shift) % 200 + 20);
    return p;
}

// Mean absolute difference per byte, used where a JPEG round trip is compared with the original
// page: the coding is lossy, so exact equality cannot be expected there.
double MeanError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // A wrong size or an empty page must fail an upper-bound check, so it returns a huge error.
    // This also keeps the division below from dividing by zero.
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// 0xFF fill bytes before the end marker, as a lockstep device sends them.
void Lengthen(std::vector<uint8_t>& jpeg, size_t to)
{
    // The last two bytes are the end marker, so inserting before them leaves it at the very end. A
    // JPEG of 900 bytes with a target of 1000 gains 100 fill bytes; one already long enough is
    // left as it is, never cut.
    if (jpeg.size() < to)
        jpeg.insert(jpeg.end() - 2, to - jpeg.size(), 0xFF);
}

// Fixture for both stages. It owns the codec behind pPictavo, the same pointer the stage threads
// work through, and offers helpers that make JPEG input, play the device's side and gather the
// output.
class JpegStages : public StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        pPictavo = new CPictavo;
        // If this assertion fails the test body is skipped, but GoogleTest still calls TearDown,
        // which releases the codec.
        ASSERT_TRUE(pPictavo->Initialize());
    }
    // Undoes SetUp in reverse order: the codec goes before the base fixture, and the pointer is
    // cleared so that nothing can reach the deleted object.
    void TearDown() override
    {
        pPictavo->Terminate();
        delete pPictavo;
        pPictavo = nullptr;
        StageFixture::TearDown();
    }

    // Compresses a whole page in one codec call to make input for the decode tests. Compression 2
    // and quality 0x0A are the grey values that FillEncodeSettings is also tested for at the end.
    std::vector<uint8_t> Encode(const std::vector<uint8_t>& page, uint32_t lines)
    {
        NIDATA ni;
        std::memset(&ni, 0, sizeof ni);
        ni.InImage.ScanMode = NI_MODE_GRAY;
        ni.InImage.BitsPerPixel = 8;
        ni.InImage.Pixel = kWidth;
        ni.InImage.Line = lines;
        ni.InImage.BytesPerLine = kWidth;
        ni.OutImage.Gray.Compression = 2;
        ni.OutImage.Gray.JPEGQuality = 0x0A;
        void* jpeg = nullptr;
        unsigned long size = 0;
        long st = 0;
        // ASSERT macros need a void function, so a codec error is only recorded here and the
        // helper goes on to return what it has.
        EXPECT_EQ(pPictavo->Pict_JpegEncoder(const_cast<uint8_t*>(page.data()), &jpeg, &ni, &size, &st), 0);
        // The bytes are copied out first because the buffer belongs to the codec and must go back
        // through its own Pict_JFreeMemory.
        std::vector<uint8_t> out(static_cast<uint8_t*>(jpeg), static_cast<uint8_t*>(jpeg) + size);
        pPictavo->Pict_JFreeMemory(jpeg);
        return out;
    }

    // The whole image decoded in one call, for comparison.
    std::vector<uint8_t> Decode(std::vector<uint8_t> jpeg)
    {
        // The decoder reports the image's dimensions through this record. The length of the raw
        // result is worked out from them below: 320 lines of 64 bytes give 20480. The size
        // variable only carries the JPEG's length in.
        NIDATA ni;
        std::memset(&ni, 0, sizeof ni);
        void* raw = nullptr;
        unsigned long size = jpeg.size();
        long st = 0;
        EXPECT_EQ(pPictavo->Pict_JpegDecoder(jpeg.data(), &raw, &ni, &size, &st), 0);
        std::vector<uint8_t> out(static_cast<uint8_t*>(raw),
                                 static_cast<uint8_t*>(raw) + size_t(ni.InImage.Line) * ni.InImage.BytesPerLine);
        pPictavo->Pict_JFreeMemory(raw);
        return out;
    }

    // The device's page: JPEG data in packets, page information, end, release.
    void DevicePage(const std::vector<uint8_t>& jpeg, uint32_t lines, int32_t releaseStatus, bool finished)
    {
        // Cuts the JPEG into packets of at most 4096 bytes. With 10000 bytes they hold 4096, 4096
        // and 1808, and only the third is flagged as last, since 8192 + 1808 reaches the end.
        for (size_t at = 0; at < jpeg.size(); at += 4096) {
            const size_t n = std::min<size_t>(4096, jpeg.size() - at);
            PipePacketHeader h = Header(KS_PACKET_IMAGE_DATA, uint32_t(n));
            h.blLastImagePacket = at + n == jpeg.size();
            Put(KS_PIPE_DEVICE_FRONT, h, std::vector<uint8_t>(jpeg.begin() + at, jpeg.begin() + at + n));
        }
        // Page information comes after the image data, and its size field holds the compressed
        // byte count rather than that of the raw page.
        Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE),
            InfoPayload(kWidth, lines, uint32_t(jpeg.size()), kWidth));
        // The page's status travels in both closing packets, so a multi-feed error reaches the
        // thread after the complete JPEG. The finished flag is set on the release alone.
        PipePacketHeader end = Header(KS_PACKET_END_OF_PAGE);
        end.lStatusLong = releaseStatus;
        Put(KS_PIPE_DEVICE_FRONT, end);
        PipePacketHeader release = Release(finished);
        release.lStatusLong = releaseStatus;
        Put(KS_PIPE_DEVICE_FRONT, release);
    }

    // Prepares model, requests and front pipes for a decode test. Call it before DevicePage, which
    // writes into the pipe made here; duplex tests add the rear pipes themselves.
    void DecodeSetUp(uint32_t requestLines, uint32_t ext0 = 0, uint8_t byte96 = 0)
    {
        Model({static_cast<Device_Features>(64)});
        std::vector<uint8_t> inquiry(KS_INQUIRY_DATA_SIZE, 0);
        inquiry[2] = 2;
        inquiry[4] = 200;
        inquiry[96] = byte96;
        // Three different values, so that a test can tell which one fills a grey page; the padding
        // test looks for 60.
        inquiry[103] = 50, inquiry[104] = 60, inquiry[105] = 70;  // front padding colour
        ASSERT_TRUE(model->SetInquiryData(inquiry.data(), nullptr));
        SCANPARAMETER_UNION d = Req(0x06000002, 8, kWidth, requestLines);
        d.CtrlMode = 2;  // fixed length
        // Copied after CtrlMode is set, so both requests are fixed length. ExtParam0, which holds
        // the multi-feed choice, goes into the first request alone.
        SCANPARAMETER_UNION a = d;
        a.ExtParam0 = ext0;
        Request(a, d);
        Pipe(KS_PIPE_DEVICE_FRONT);
        Pipe(KS_PIPE_JPEG_DECODE_FRONT);
    }

    // Joins the payloads of one packet type in stream order, so that a page can be compared
    // whatever strips or packets it was cut into.
    static std::vector<uint8_t> Joined(const std::vector<Packet>& packets, uint32_t type)
    {
        std::vector<uint8_t> all;
        for (const Packet& p : packets)
            if (p.h.dwPacketType == type)
                all.insert(all.end(), p.data.begin(), p.data.end());
        return all;
    }
};

TEST_F(JpegStages, ShortFixedLengthPageIsDecodedAndPaddedInStrips)
{
    // The request asks for 300 lines more than the device will send, so the thread must fill the
    // rest. In the type lists of these tests 0 is image data, 6 page information, 3 end of page
    // and 4 release.
    DecodeSetUp(3300);
    const std::vector<uint8_t> jpeg = Encode(GreyPage(3000), 3000);
    const std::vector<uint8_t> page = Decode(jpeg);
    // The comparisons below use this size as an offset into the thread's output, so the test stops
    // here if the reference is wrong.
    ASSERT_EQ(page.size(), size_t(3000) * kWidth);
    DevicePage(jpeg, 3000, 0, true);
    ASSERT_TRUE(Run(JpegDecodeThread));
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_DECODE_FRONT);
    // Strips of 65536 / 64 = 1024 lines; the third carries the image's last
    // 952 lines and 72 padding lines, the fourth the other 228.
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 0, 0, 0, 6, 3, 4}));
    EXPECT_EQ(out[0].h.dwSize, 1024u * kWidth);
    EXPECT_EQ(out[2].h.dwSize, 1024u * kWidth);
    // Three strips of 1024 lines and this one of 228 make the requested 3300.
    EXPECT_EQ(out[3].h.dwSize, 228u * kWidth);
    const std::vector<uint8_t> raw = Joined(out, KS_PACKET_IMAGE_DATA);
    ASSERT_EQ(raw.size(), size_t(3300) * kWidth);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), raw.begin())) << "the page as a whole-image decode gives it";
    EXPECT_EQ(size_t(std::count(raw.begin() + page.size(), raw.end(), 60)), size_t(300) * kWidth)
        << "padding lines in the front padding colour";
    // Page information keeps the height of the real image, not the 3300 lines that padding
    // produces.
    EXPECT_EQ(InfoOf(out[4]).dwImageHeight, 3000u);
    // The count goes up per page, not per strip: four image packets still make one page.
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_JPEG_DECODE_FRONT]->CurrentPageCount(), 1u);
}

TEST_F(JpegStages, DeviceThatSendsItsOwnHeaderIsDecodedToo)
{
    // Inquiry byte 96 with bits 0-1 equal to 1: the device's JPEG carries
    // its header, and the driver adds none of its own.
    DecodeSetUp(320, 0, 1);
    const std::vector<uint8_t> jpeg = Encode(GreyPage(320), 320);
    DevicePage(jpeg, 320, 0, true);
    ASSERT_TRUE(Run(JpegDecodeThread));
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_DECODE_FRONT);
    // The page has exactly the requested 320 lines, fewer than the 1024 of a full strip, so one
    // image packet is enough and no padding follows.
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_EQ(Joined(out, 0), Decode(jpeg));
}

TEST_F(JpegStages, MultiFeedPageIsDecodedWhenTheJobEjectsTheCurrentPage)
{
    // Bit 0x10 of ExtParam0 selects ejecting the current page; the next test uses 0x20 to stop the
    // job instead.
    DecodeSetUp(320, 0x10);
    DevicePage(Encode(GreyPage(320), 320), 320, -3101, true);
    ASSERT_TRUE(Run(JpegDecodeThread));
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_DECODE_FRONT);
    EXPECT_EQ(Types(out), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_EQ(Joined(out, 0).size(), size_t(320) * kWidth);
    // The page is decoded in full, yet its release still carries the multi-feed status on to the
    // next stage.
    EXPECT_EQ(out.back().h.lStatusLong, -3101);
}

TEST_F(JpegStages, MultiFeedPageThatStopsTheJobIsNotDecodedNorAreLaterPages)
{
    DecodeSetUp(320, 0x20);
    const std::vector<uint8_t> jpeg = Encode(GreyPage(320), 320);
    // The release does not finish the job, so the thread goes on to read the second page. That
    // page has status 0 itself: its missing image can only come from the stop on the first.
    DevicePage(jpeg, 320, -3101, false);
    DevicePage(jpeg, 320, 0, true);
    ASSERT_TRUE(Run(JpegDecodeThread));
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_DECODE_FRONT);
    EXPECT_EQ(Types(out), (std::vector<uint32_t>{3, 4, 3, 4}));
}

// The cancel is taken at a page's release: the page under way is decoded,
// the next one's data are discarded and it passes only its end packets,
// with no decode failure for the job end to report.
TEST_F(JpegStages, PageAfterTheCancelIsNotDecodedAndReportsNoFailure)
{
    DecodeSetUp(320);
    item.dwCancel = 1;
    const std::vector<uint8_t> jpeg = Encode(GreyPage(320), 320);
    // Not finished, so the thread must go on to the second page although the cancel flag was set
    // before it started.
    DevicePage(jpeg, 320, 0, false);
    DevicePage(jpeg, 320, 0, true);
    ASSERT_TRUE(Run(JpegDecodeThread));
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_DECODE_FRONT);
    EXPECT_EQ(Types(out), (std::vector<uint32_t>{0, 6, 3, 4, 3, 4}));
    EXPECT_EQ(Joined(out, 0), Decode(jpeg));
    for (const Packet& p : out)
        EXPECT_EQ(p.h.lStatusLong, 0) << "packet type " << p.h.dwPacketType;
}

TEST_F(JpegStages, DuplexPagesAlternateBetweenTheFrontAndRearPipes)
{
    DecodeSetUp(320);
    item.Job.dwDuplex = 1;
    item.Job.dwEndOfFileMode = 1;  // a packet stream per side
    Pipe(KS_PIPE_DEVICE_REAR);
    Pipe(KS_PIPE_JPEG_DECODE_REAR);
    const std::vector<uint8_t> jpeg = Encode(GreyPage(320), 320);
    // The front page's release does not end the job: its rear page follows.
    DevicePage(jpeg, 320, 0, true);
    // DevicePage writes to the front slot, so the two pipes trade places while the rear page is
    // queued. They must be swapped back before the thread runs, or it would read the sides the
    // wrong way round.
    std::swap(item.Resources.pPipe[KS_PIPE_DEVICE_FRONT], item.Resources.pPipe[KS_PIPE_DEVICE_REAR]);
    DevicePage(jpeg, 320, 0, true);
    std::swap(item.Resources.pPipe[KS_PIPE_DEVICE_FRONT], item.Resources.pPipe[KS_PIPE_DEVICE_REAR]);
    ASSERT_TRUE(Run(JpegDecodeThread));
    const std::vector<Packet> front = Drain(KS_PIPE_JPEG_DECODE_FRONT);
    const std::vector<Packet> rear = Drain(KS_PIPE_JPEG_DECODE_REAR);
    EXPECT_EQ(Types(front), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_EQ(Types(rear), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_EQ(Joined(rear, 0), Joined(front, 0));
}

// Duplex mode 0: the rear JPEG comes as bare bytes beside the front's
// packets; the decoder gives each side its own page stream.
TEST_F(JpegStages, LockstepSheetBecomesAFrontAndARearPageStream)
{
    DecodeSetUp(320);
    item.Job.dwDuplex = 1;
    Pipe(KS_PIPE_DEVICE_REAR);
    Pipe(KS_PIPE_JPEG_DECODE_REAR);
    // The shift of 90 sets the sides apart: corresponding pixels differ by 90, or by 110 where the
    // modulus wraps. If the sides were exchanged, the error would be far above the limit of 2.0.
    std::vector<uint8_t> front = Encode(GreyPage(320), 320), rear = Encode(GreyPage(320, 90), 320);
    // Bare rear bytes have no header to give their length, so both sides must have the same count.
    // One of the two calls below therefore changes nothing.
    const size_t size = std::max(front.size(), rear.size());
    Lengthen(front, size);
    Lengthen(rear, size);
    DevicePage(front, 320, 0, true);
    PutBare(KS_PIPE_DEVICE_REAR, rear);
    ASSERT_TRUE(Run(JpegDecodeThread));
    const std::vector<Packet> f = Drain(KS_PIPE_JPEG_DECODE_FRONT);
    const std::vector<Packet> r = Drain(KS_PIPE_JPEG_DECODE_REAR);
    EXPECT_EQ(Types(f), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_EQ(Types(r), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_LT(MeanError(Joined(f, 0), GreyPage(320)), 2.0);
    EXPECT_LT(MeanError(Joined(r, 0), GreyPage(320, 90)), 2.0);
    // The device sent a single release, on the front pipe. The rear stream must still end with a
    // release that finishes the job.
    EXPECT_EQ(r.back().h.blJobFinished, 1u);
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_JPEG_DECODE_FRONT]->CurrentPageCount(), 1u);
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_JPEG_DECODE_REAR]->CurrentPageCount(), 1u);
}

// A cancelled lockstep sheet: the device reader's error marker, end and
// release reach both sides, so that the stages after the decoder end.
TEST_F(JpegStages, LockstepErrorEndReachesBothSides)
{
    DecodeSetUp(320);
    item.Job.dwDuplex = 1;
    Pipe(KS_PIPE_DEVICE_REAR);
    Pipe(KS_PIPE_JPEG_DECODE_REAR);
    const std::vector<uint8_t> jpeg = Encode(GreyPage(320), 320);
    // Guards the iterator arithmetic on the next line, which needs at least 1000 bytes.
    ASSERT_GT(jpeg.size(), 1000u);
    const std::vector<uint8_t> start(jpeg.begin(), jpeg.begin() + 1000);
    Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_IMAGE_DATA, 1000), start);
    PutBare(KS_PIPE_DEVICE_REAR, start);
    // An image packet without payload that carries an error status is the form in which a failure
    // travels between the stages.
    PipePacketHeader marker = Header(KS_PACKET_IMAGE_DATA);
    marker.lStatusLong = -2010;
    Put(KS_PIPE_DEVICE_FRONT, marker);
    Put(KS_PIPE_DEVICE_FRONT, Header(KS_PACKET_END_OF_PAGE));
    Put(KS_PIPE_DEVICE_FRONT, Release(true));
    ASSERT_TRUE(Run(JpegDecodeThread));
    for (int slot : {KS_PIPE_JPEG_DECODE_FRONT, KS_PIPE_JPEG_DECODE_REAR}) {
        const std::vector<Packet> out = Drain(slot);
        // The one image packet on each side is the marker itself: the partial JPEG yields no
        // lines, and no page information follows.
        ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 3, 4})) << slot;
        EXPECT_EQ(out[0].h.lStatusLong, -2010);
    }
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_DEVICE_REAR]->DataSize(), 0) << "the rear bytes were taken in step";
}

TEST_F(JpegStages, BrokenJpegBecomesAnErrorMarkerAndThePageStillEnds)
{
    DecodeSetUp(320);
    std::vector<uint8_t> jpeg = Encode(GreyPage(320), 320);
    // Cutting the file to a third removes its end marker and most of the scan, while the device
    // packets around it stay regular.
    jpeg.resize(jpeg.size() / 3);
    DevicePage(jpeg, 320, 0, true);
    ASSERT_TRUE(Run(JpegDecodeThread));
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_DECODE_FRONT);
    ASSERT_FALSE(out.empty());
    bool marker = false;
    // Looks for the marker anywhere in the stream, because the test does not fix which image
    // packets may come before it.
    for (const Packet& p : out)
        marker |= p.h.dwPacketType == 0 && p.h.dwSize == 0 && p.h.lStatusLong != 0;
    EXPECT_TRUE(marker);
    EXPECT_EQ(out.back().h.dwPacketType, uint32_t(KS_PACKET_RELEASE_UNIT));
    EXPECT_EQ(out[out.size() - 2].h.dwPacketType, uint32_t(KS_PACKET_END_OF_PAGE));
}

// Fixture for the encode stage alone: the test fills the decoder's output pipe by hand, so raw
// lines go in and JPEG packets come out.
class Encode : public JpegStages {
protected:
    void SetUp() override
    {
        JpegStages::SetUp();
        item.Job.dwJpegWithoutChain = 1;
        // Kept small so that even a small test page has to be split over several packets.
        item.Resources.dwTransferSize = 1000;
        Request(Req(0x06000002, 8, kWidth), Req(0x06000002, 8, kWidth));
        Pipe(KS_PIPE_JPEG_DECODE_FRONT);
        Pipe(KS_PIPE_JPEG_ENCODE_FRONT);
    }
};

TEST_F(Encode, PageLeavesAsOneJpegInTransferSizedPackets)
{
    const std::vector<uint8_t> page = GreyPage(320);
    // Queues the page as five strips of 64 lines. The encoder must join them into a single JPEG,
    // not make one for each strip.
    for (uint32_t y = 0; y < 320; y += 64)
        Put(KS_PIPE_JPEG_DECODE_FRONT, Header(KS_PACKET_IMAGE_DATA, 64 * kWidth),
            std::vector<uint8_t>(page.begin() + y * kWidth, page.begin() + (y + 64) * kWidth));
    Put(KS_PIPE_JPEG_DECODE_FRONT, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE),
        InfoPayload(kWidth, 320, 320 * kWidth, kWidth));
    Put(KS_PIPE_JPEG_DECODE_FRONT, Header(KS_PACKET_END_OF_PAGE));
    Put(KS_PIPE_JPEG_DECODE_FRONT, Release(true));
    ASSERT_TRUE(Run(JpegEncodeThread));
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_ENCODE_FRONT);
    // One data packet and the three closing ones are the least a page can give; the iterators and
    // indexes below rely on that.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(Types(std::vector<Packet>(out.end() - 3, out.end())), (std::vector<uint32_t>{6, 3, 4}));
    std::vector<uint8_t> jpeg;
    // Written as i + 3 < size rather than by subtracting from the unsigned size. It covers the
    // data packets and leaves out the three closing ones.
    for (size_t i = 0; i + 3 < out.size(); ++i) {
        ASSERT_EQ(out[i].h.dwPacketType, 0u);
        EXPECT_LE(out[i].h.dwSize, 1000u);
        EXPECT_EQ(out[i].h.dwEffectiveSize, out[i].h.dwSize);
        jpeg.insert(jpeg.end(), out[i].data.begin(), out[i].data.end());
    }
    EXPECT_GT(out.size(), 4u) << "a page of this size needs more than one packet";
    const InfoFields info = InfoOf(out[out.size() - 3]);
    // The incoming page information gave the raw size, 320 * 64 = 20480; the stage must replace it
    // with the number of JPEG bytes it really sent.
    EXPECT_EQ(info.dwImageSize, jpeg.size());
    EXPECT_EQ(info.dwImageHeight, 320u);
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    void* raw = nullptr;
    unsigned long size = jpeg.size();
    long st = 0;
    ASSERT_GE(jpeg.size(), 4u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    ASSERT_EQ(pPictavo->Pict_JpegDecoder(jpeg.data(), &raw, &ni, &size, &st), 0)
        << "size " << jpeg.size() << " status " << st << " last " << int(jpeg[jpeg.size() - 2]) << " "
        << int(jpeg.back());
    EXPECT_EQ(ni.InImage.Line, 320u);
    EXPECT_EQ(ni.InImage.Pixel, kWidth);
    pPictavo->Pict_JFreeMemory(raw);
}

class EncodePages : public Encode {
protected:
    // Queues a complete raw page as a single data packet and derives its height from the length:
    // 8192 bytes are 128 lines.
    void Page(int slot, const std::vector<uint8_t>& page, bool finished)
    {
        Put(slot, Header(KS_PACKET_IMAGE_DATA, uint32_t(page.size())), page);
        Put(slot, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE),
            InfoPayload(kWidth, uint32_t(page.size() / kWidth), uint32_t(page.size()), kWidth));
        Put(slot, Header(KS_PACKET_END_OF_PAGE));
        Put(slot, Release(finished));
    }
    // The JPEGs of the pages in a stream, each decoded.
    std::vector<std::vector<uint8_t>> Pages(const std::vector<Packet>& out)
    {
        std::vector<std::vector<uint8_t>> pages;
        std::vector<uint8_t> jpeg;
        for (const Packet& p : out) {
            if (p.h.dwPacketType == KS_PACKET_IMAGE_DATA)
                jpeg.insert(jpeg.end(), p.data.begin(), p.data.end());
            // Page information follows a page's data, so it marks where one JPEG ends. Without
            // data before it, Decode would get an empty buffer, so streams with such pages must be
            // split before they come here.
            if (p.h.dwPacketType == KS_PACKET_PAGE_INFO) {
                EXPECT_EQ(InfoOf(p).dwImageSize, jpeg.size());
                pages.push_back(Decode(jpeg));
                // Without this the second page's bytes would be appended to the first page's JPEG.
                jpeg.clear();
            }
        }
        return pages;
    }
};

// The codec leaves its results in the encoder's record; the next page of
// the job must still be taken with the job's settings.
TEST_F(EncodePages, SecondPageOfAJobIsEncodedLikeTheFirst)
{
    Page(KS_PIPE_JPEG_DECODE_FRONT, GreyPage(128), false);
    // The content differs from the first page, so a repeated first page would not pass as the
    // second.
    Page(KS_PIPE_JPEG_DECODE_FRONT, GreyPage(128, 90), true);
    ASSERT_TRUE(Run(JpegEncodeThread));
    const std::vector<std::vector<uint8_t>> pages = Pages(Drain(KS_PIPE_JPEG_ENCODE_FRONT));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_LT(MeanError(pages[0], GreyPage(128)), 2.0);
    EXPECT_LT(MeanError(pages[1], GreyPage(128, 90)), 2.0);
}

// Lockstep duplex: the sheet leaves as the front page's packets and the
// rear JPEG as bare bytes of the same count, the shorter one lengthened.
TEST_F(EncodePages, LockstepSheetLeavesAsFrontPacketsAndRearBytesOfTheSameCount)
{
    item.Job.dwDuplex = 1;
    Pipe(KS_PIPE_JPEG_DECODE_REAR);
    Pipe(KS_PIPE_JPEG_ENCODE_REAR);
    Page(KS_PIPE_JPEG_DECODE_FRONT, GreyPage(128), true);
    std::vector<uint8_t> busy(128 * kWidth);
    // Neighbouring pixels jump by 37 or wrap, for example 222 at index 6 and 8 at index 7. Such
    // detail compresses badly, so here the front JPEG is the one to be lengthened.
    for (size_t i = 0; i < busy.size(); ++i)
        busy[i] = uint8_t((i * 37) % 251);  // a rear page that needs more bytes
    Page(KS_PIPE_JPEG_DECODE_REAR, busy, true);
    ASSERT_TRUE(Run(JpegEncodeThread));
    const std::vector<Packet> front = Drain(KS_PIPE_JPEG_ENCODE_FRONT);
    std::vector<uint8_t> rear = DrainBare(KS_PIPE_JPEG_ENCODE_REAR);
    // Pages also checks that the image size in the page information equals the bytes sent, so the
    // fill bytes have to be counted in it.
    const std::vector<std::vector<uint8_t>> pages = Pages(front);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_LT(MeanError(pages[0], GreyPage(128)), 2.0);
    EXPECT_EQ(rear.size(), Joined(front, KS_PACKET_IMAGE_DATA).size());
    // The limit is wider than for the smooth page because sharp pixel-to-pixel changes lose more
    // in JPEG coding.
    EXPECT_LT(MeanError(Decode(rear), busy), 12.0);
    EXPECT_EQ(Types(std::vector<Packet>(front.end() - 3, front.end())), (std::vector<uint32_t>{6, 3, 4}));
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_JPEG_ENCODE_FRONT]->CurrentPageCount(), 1u);
}

// A rear page that fails has no header of its own to carry the status in
// this form: the sheet's front page reports it.
TEST_F(EncodePages, LockstepRearFailureFailsTheSheet)
{
    item.Job.dwDuplex = 1;
    Pipe(KS_PIPE_JPEG_DECODE_REAR);
    Pipe(KS_PIPE_JPEG_ENCODE_REAR);
    Page(KS_PIPE_JPEG_DECODE_FRONT, GreyPage(128), true);
    PipePacketHeader marker = Header(KS_PACKET_IMAGE_DATA);
    marker.lStatusLong = -2999;
    Put(KS_PIPE_JPEG_DECODE_REAR, marker);
    Put(KS_PIPE_JPEG_DECODE_REAR, Header(KS_PACKET_END_OF_PAGE));
    Put(KS_PIPE_JPEG_DECODE_REAR, Release(true));
    ASSERT_TRUE(Run(JpegEncodeThread));
    const std::vector<Packet> front = Drain(KS_PIPE_JPEG_ENCODE_FRONT);
    ASSERT_FALSE(front.empty());
    // The front page itself is good; the status in its first packet is the one queued on the rear
    // pipe.
    EXPECT_EQ(front[0].h.lStatusLong, -2999);
    EXPECT_EQ(front[0].h.dwSize, 0u);
    // Even on a failed sheet both sides must carry the same number of bytes, or a reader taking
    // them in step would lose its place.
    EXPECT_EQ(DrainBare(KS_PIPE_JPEG_ENCODE_REAR).size(), Joined(front, KS_PACKET_IMAGE_DATA).size());
}

// After a cancel the next page's lines are discarded: its page information
// passes without a JPEG and without an encode failure.
TEST_F(EncodePages, PageAfterTheCancelLeavesNoJpegAndNoFailure)
{
    item.dwCancel = 1;
    Page(KS_PIPE_JPEG_DECODE_FRONT, GreyPage(128), false);
    Page(KS_PIPE_JPEG_DECODE_FRONT, GreyPage(128, 90), true);
    ASSERT_TRUE(Run(JpegEncodeThread));
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_ENCODE_FRONT);
    const auto firstEnd = std::find_if(out.begin(), out.end(), [](const Packet& p) { return p.h.dwPacketType == 4; });
    ASSERT_NE(firstEnd, out.end());
    // Splits the stream just after the first release, so that Pages sees only the page that has a
    // JPEG.
    const std::vector<Packet> first(out.begin(), firstEnd + 1), second(firstEnd + 1, out.end());
    const std::vector<std::vector<uint8_t>> pages = Pages(first);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_LT(MeanError(pages[0], GreyPage(128)), 2.0);
    ASSERT_EQ(Types(second), (std::vector<uint32_t>{6, 3, 4}));
    EXPECT_EQ(InfoOf(second[0]).dwImageSize, 0u);
    for (const Packet& p : out)
        EXPECT_EQ(p.h.lStatusLong, 0) << "packet type " << p.h.dwPacketType;
}

TEST_F(Encode, PageOfHeightZeroGivesOneEmptyPacketAndSizeZero)
{
    Put(KS_PIPE_JPEG_DECODE_FRONT, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE), InfoPayload(kWidth, 0, 0, kWidth));
    Put(KS_PIPE_JPEG_DECODE_FRONT, Header(KS_PACKET_END_OF_PAGE));
    Put(KS_PIPE_JPEG_DECODE_FRONT, Release(true));
    ASSERT_TRUE(Run(JpegEncodeThread));
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_ENCODE_FRONT);
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_EQ(out[0].h.dwSize, 0u);
    // Status 0 tells this empty packet from an error marker, which has the same size but a
    // non-zero status.
    EXPECT_EQ(out[0].h.lStatusLong, 0);
    EXPECT_EQ(InfoOf(out[1]).dwImageSize, 0u);
}

TEST_F(Encode, EncoderFailureIsReportedAndThePageStillEnds)
{
    // Without the codec every queue call fails.
    CPictavo* codec = pPictavo;
    // Put back right after the run, because TearDown terminates and deletes the codec through this
    // pointer.
    pPictavo = nullptr;
    Put(KS_PIPE_JPEG_DECODE_FRONT, Header(KS_PACKET_IMAGE_DATA, 64 * kWidth), GreyPage(64));
    Put(KS_PIPE_JPEG_DECODE_FRONT, Header(KS_PACKET_IMAGE_DATA, 64 * kWidth), GreyPage(64));
    Put(KS_PIPE_JPEG_DECODE_FRONT, Header(KS_PACKET_PAGE_INFO, KS_PAGE_INFO_SIZE),
        InfoPayload(kWidth, 128, 128 * kWidth, kWidth));
    Put(KS_PIPE_JPEG_DECODE_FRONT, Header(KS_PACKET_END_OF_PAGE));
    Put(KS_PIPE_JPEG_DECODE_FRONT, Release(true));
    // The result is stored instead of asserted at once: a failed assertion would leave the test
    // before the codec pointer is restored.
    const bool ended = Run(JpegEncodeThread);
    pPictavo = codec;
    ASSERT_TRUE(ended);
    const std::vector<Packet> out = Drain(KS_PIPE_JPEG_ENCODE_FRONT);
    // Two strips were queued, but the failure is reported by a single marker, and the closing
    // packets still follow.
    ASSERT_EQ(Types(out), (std::vector<uint32_t>{0, 6, 3, 4}));
    EXPECT_EQ(out[0].h.lStatusLong, -2999);
    EXPECT_EQ(out[0].h.dwSize, 0u);
    // The input pipe must be empty afterwards: the thread goes on taking the page's packets after
    // the failure.
    EXPECT_EQ(item.Resources.pPipe[KS_PIPE_JPEG_DECODE_FRONT]->DataSize(), 0);
}

// Checks the settings function directly, without pipes or codec. One record is refilled for each
// request, so a field that a call leaves unset would show the value from before.
TEST(EncodeSettings, FromTheApplicationsRequest)
{
    SCANPARAMETER_UNION a = Req(0x03000004, 24, 100);
    NIDATA ni;
    FillEncodeSettings(a, &ni);
    EXPECT_EQ(ni.InImage.ScanMode, 4);
    EXPECT_EQ(ni.InImage.SamplePerPixel, 3);
    // In the cases here the output mode is 0x2000 combined with the scan mode: 4 gives 0x2004, 2
    // gives 0x2002 and 0 gives 0x2000.
    EXPECT_EQ(ni.OutImage.OutMode, 0x2004);
    EXPECT_EQ(ni.OutImage.Color.JPEGQuality, 0x3A);
    EXPECT_EQ(ni.OutImage.Gray.Compression, 2);
    a = Req(0x04000004, 24, 100);
    FillEncodeSettings(a, &ni);
    // The high byte of the request's first value selects the quality: 3 gives 0x3A, 4 gives 0x1A
    // and 6 gives 0x0A.
    EXPECT_EQ(ni.OutImage.Gray.JPEGQuality, 0x1A);
    a = Req(0x06000002, 8, 100);
    FillEncodeSettings(a, &ni);
    EXPECT_EQ(ni.InImage.ScanMode, 2);
    EXPECT_EQ(ni.InImage.SamplePerPixel, 1);
    EXPECT_EQ(ni.OutImage.OutMode, 0x2002);
    EXPECT_EQ(ni.OutImage.Gray.JPEGQuality, 0x0A);
    a = Req(2, 8, 100);
    FillEncodeSettings(a, &ni);
    // The low byte is 2 as in the request before, but with no high byte the scan mode becomes 0,
    // so it cannot be read from the low byte alone.
    EXPECT_EQ(ni.InImage.ScanMode, 0);
    EXPECT_EQ(ni.OutImage.OutMode, 0x2000);
}

}  // namespace
