// CExtPipe on its own: sizes, growth, blocking hand-over between two
// threads, page counts, disk mode and the abort that ends every wait.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "pipe/ext_pipe.h"
#include "pipe/pipe_memory_threshold.h"
#include "watchdog.h"

namespace {

constexpr long long MiB = 1048576;
const KsPipeLimits kMemory{2, 0x8000000ULL * 64};  // threshold far above any test pipe
const KsPipeLimits kDisk{2, 1 * MiB};              // every pipe goes to a file

std::vector<unsigned char> Pattern(size_t n, unsigned seed)
{
    std::vector<unsigned char> v(n);
    std::mt19937 rng(seed);
    for (auto& b : v)
        b = static_cast<unsigned char>(rng());
    return v;
}

// Each packet as a 4-byte length and its bytes, in order.
void ReadPackets(CExtPipe& pipe, const std::vector<std::vector<unsigned char>>& packets)
{
    for (auto& p : packets) {
        uint32_t n = 0;
        ASSERT_TRUE(pipe.Read(4, reinterpret_cast<unsigned char*>(&n)));
        ASSERT_EQ(n, p.size());
        std::vector<unsigned char> got(n);
        ASSERT_TRUE(pipe.Read(n, got.data()));
        ASSERT_EQ(got, p);
    }
}

}  // namespace

struct SizeCase {
    long long minimum, maximum, expectMinimum, expectMaximum, expectTotal;
};

class PipeSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PipeSizes, RoundsBoundsAndStartsWithTheMinimum)
{
    const SizeCase c = GetParam();
    CExtPipe pipe(kMemory, c.minimum, c.maximum);
    EXPECT_EQ(pipe.MinimizeAllocateSize(), c.expectMinimum);
    EXPECT_EQ(pipe.MaximumAllocateSize(), c.expectMaximum);
    EXPECT_EQ(pipe.TotalBufferSize(), c.expectTotal);
    EXPECT_EQ(pipe.FreeSize(), c.expectTotal);
    EXPECT_EQ(pipe.DataSize(), 0);
    EXPECT_FALSE(pipe.IsDiskMode());
}

INSTANTIATE_TEST_SUITE_P(Table, PipeSizes,
                         ::testing::Values(SizeCase{0, 0, 2 * MiB, 2 * MiB, 4 * MiB},
                                           SizeCase{4 * MiB, 4 * MiB, 6 * MiB, 6 * MiB, 6 * MiB},
                                           SizeCase{3 * MiB, 10 * MiB, 4 * MiB, 12 * MiB, 4 * MiB},
                                           SizeCase{8 * MiB, 1 * MiB, 10 * MiB, 10 * MiB, 10 * MiB},
                                           SizeCase{2 * MiB, 2 * MiB, 4 * MiB, 4 * MiB, 4 * MiB}));

TEST(Pipe, MinimumAboveTheThresholdGoesToDisk)
{
    CExtPipe pipe(kDisk, 3 * MiB, 5 * MiB);
    EXPECT_TRUE(pipe.IsDiskMode());
    EXPECT_EQ(pipe.MinimizeAllocateSize(), 6 * MiB);
    EXPECT_EQ(pipe.MaximumAllocateSize(), 6 * MiB);
    EXPECT_EQ(pipe.TotalBufferSize(), 6 * MiB);
    // Disk mode: any byte held makes the pipe highly used.
    EXPECT_FALSE(pipe.IsHighUsage());
    unsigned char b = 7;
    ASSERT_TRUE(pipe.Write(1, &b));
    EXPECT_TRUE(pipe.IsHighUsage());
}

TEST(Pipe, NullDestinationConsumesWithoutCopying)
{
    CExtPipe pipe(kMemory, 0, 0);
    auto data = Pattern(1000, 1);
    ASSERT_TRUE(pipe.Write(1000, data.data()));
    ASSERT_TRUE(pipe.Read(400, nullptr));
    std::vector<unsigned char> rest(600);
    ASSERT_TRUE(pipe.Read(600, rest.data()));
    EXPECT_EQ(0, std::memcmp(rest.data(), data.data() + 400, 600));
    EXPECT_EQ(pipe.DataSize(), 0);
}

TEST(Pipe, NoWaitReadOfAHeaderFromTooFewBytesTakesNothing)
{
    CExtPipe pipe(kMemory, 0, 0);
    auto data = Pattern(27, 2);
    ASSERT_TRUE(pipe.Write(27, data.data()));
    pipe.SetNoWait(true);
    unsigned char header[28];
    EXPECT_FALSE(pipe.Read(28, header));
    EXPECT_EQ(pipe.DataSize(), 27);
    ASSERT_TRUE(pipe.Read(27, header));
    EXPECT_EQ(0, std::memcmp(header, data.data(), 27));
}

TEST(Pipe, PageCountNeverGoesBelowZeroAndLimitsUsage)
{
    CExtPipe pipe(kMemory, 0, 0);
    pipe.DecreasePageCount();
    EXPECT_EQ(pipe.CurrentPageCount(), 0u);
    EXPECT_FALSE(pipe.IsHighUsage());
    pipe.SetMaximumPageCount(3);
    pipe.IncreasePageCount();
    pipe.IncreasePageCount();
    EXPECT_FALSE(pipe.IsHighUsage());
    pipe.IncreasePageCount();
    EXPECT_TRUE(pipe.IsHighUsage());
    pipe.DecreasePageCount();
    EXPECT_FALSE(pipe.IsHighUsage());
}

TEST(Pipe, UsageWithoutPageLimitFollowsTheSizes)
{
    CExtPipe pipe(kMemory, 2 * MiB, 4 * MiB);  // minimum 4 MiB, maximum 6 MiB
    EXPECT_FALSE(pipe.IsHighUsage());
    std::vector<unsigned char> block(3 * MiB);
    ASSERT_TRUE(pipe.Write(unsigned(block.size()), block.data()));
    // Free 1 MiB + growth room 2 MiB < minimum 4 MiB.
    EXPECT_TRUE(pipe.IsHighUsage());
}

TEST(Pipe, WriteEqualToTheRestOfTheBlockBeforeTheReadersBlockGrows)
{
    CExtPipe pipe(kMemory, 0, 8 * MiB);  // two blocks, may grow to 8 MiB
    std::vector<unsigned char> a(2 * MiB + 100);
    ASSERT_TRUE(pipe.Write(unsigned(a.size()), a.data()));  // writer in block 2 at 100
    ASSERT_TRUE(pipe.Read(2 * MiB + 50, nullptr));          // reader in block 2 at 50
    // Bytes stay unread throughout, so the ring never starts over.
    std::vector<unsigned char> b(2 * MiB - 100);
    ASSERT_TRUE(pipe.Write(unsigned(b.size()), b.data()));  // writer at end of block 2 -> block 1
    // Now the reader sits in block 2 at 50, the writer at the start of block 1.
    ASSERT_TRUE(pipe.Read(unsigned(b.size()) - 10, nullptr));
    // reader in block 2 near its end, writer at block 1 start; read block (2)
    // is the one after the write block (1) in the ring.
    const long long before = pipe.TotalBufferSize();
    std::vector<unsigned char> c(2 * MiB);
    ASSERT_TRUE(pipe.Write(unsigned(c.size()), c.data()));
    EXPECT_GT(pipe.TotalBufferSize(), before);
}

TEST(Pipe, FullPipeWriteBlocksUntilTheReaderFreesThenCompletesInOnePiece)
{
    Watchdog dog(60, "blocked write");
    CExtPipe pipe(kMemory, 2 * MiB, 2 * MiB);  // fixed 4 MiB
    auto first = Pattern(3 * MiB, 3);
    auto second = Pattern(3 * MiB, 4);
    ASSERT_TRUE(pipe.Write(unsigned(first.size()), first.data()));
    std::atomic<bool> written{false};
    std::thread writer([&] {
        EXPECT_TRUE(pipe.Write(unsigned(second.size()), second.data()));
        written = true;
    });
    std::vector<unsigned char> got(3 * MiB);
    ASSERT_TRUE(pipe.Read(unsigned(got.size()), got.data()));
    EXPECT_EQ(got, first);
    ASSERT_TRUE(pipe.Read(unsigned(got.size()), got.data()));
    EXPECT_EQ(got, second);
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(pipe.TotalBufferSize(), 4 * MiB);
}

TEST(Pipe, WriteLargerThanTheWholePipeStillArrives)
{
    Watchdog dog(60, "oversized write");
    CExtPipe pipe(kMemory, 0, 0);  // 4 MiB at most
    auto data = Pattern(11 * MiB + 7, 5);
    std::thread writer([&] { EXPECT_TRUE(pipe.Write(unsigned(data.size()), data.data())); });
    std::vector<unsigned char> got(data.size());
    ASSERT_TRUE(pipe.Read(unsigned(got.size()), got.data()));
    writer.join();
    EXPECT_EQ(got, data);
}

TEST(Pipe, AbortEndsABlockedReadAndABlockedWrite)
{
    Watchdog dog(60, "abort");
    CExtPipe reading(kMemory, 0, 0);
    CExtPipe writing(kMemory, 0, 0);
    std::vector<unsigned char> big(4 * MiB);
    ASSERT_TRUE(writing.Write(unsigned(big.size()), big.data()));
    std::atomic<int> ended{0};
    std::thread r([&] {
        unsigned char b[28];
        EXPECT_FALSE(reading.Read(28, b));
        ++ended;
    });
    std::thread w([&] {
        EXPECT_FALSE(writing.Write(100, big.data()));
        ++ended;
    });
    std::this_thread::yield();
    reading.Abort();
    writing.Abort();
    r.join();
    w.join();
    EXPECT_EQ(ended, 2);
}

TEST(Pipe, AbortEndsAThrottleWait)
{
    Watchdog dog(60, "throttle");
    CExtPipe pipe(kMemory, 0, 0);
    pipe.SetMaximumPageCount(1);
    std::vector<unsigned char> big(3 * MiB);
    ASSERT_TRUE(pipe.Write(unsigned(big.size()), big.data()));
    pipe.IncreasePageCount();
    ASSERT_TRUE(pipe.IsHighUsage());
    std::thread t([&] { pipe.WaitToLowUsage(); });
    while (!pipe.WriterWaits())  // a pipe at its limit of one page holds the writer
        std::this_thread::yield();
    pipe.Abort();
    t.join();
}

TEST(Pipe, ThrottleEndsWhenTheReaderTakesThePage)
{
    Watchdog dog(60, "throttle by page");
    CExtPipe pipe(kMemory, 0, 0);
    pipe.SetMaximumPageCount(1);
    std::vector<unsigned char> big(3 * MiB);
    ASSERT_TRUE(pipe.Write(unsigned(big.size()), big.data()));
    pipe.IncreasePageCount();
    std::atomic<bool> ended{false};
    std::thread t([&] {
        pipe.WaitToLowUsage();
        ended = true;
    });
    while (!pipe.WriterWaits())
        std::this_thread::yield();
    // Room alone does not end the wait while the page is still held.
    ASSERT_TRUE(pipe.Read(unsigned(big.size()), nullptr));
    while (!pipe.WriterWaits())
        std::this_thread::yield();
    EXPECT_FALSE(ended);
    pipe.DecreasePageCount();
    t.join();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(pipe.IsHighUsage());
}

class PipeStream : public ::testing::TestWithParam<bool> {};

TEST_P(PipeStream, PacketsOfEverySizeArriveByteForByte)
{
    Watchdog dog(120, "stream");
    const bool disk = GetParam();
    CExtPipe pipe(disk ? kDisk : kMemory, 1 * MiB, 6 * MiB);
    EXPECT_EQ(pipe.IsDiskMode(), disk);
    std::mt19937 rng(9);
    std::vector<std::vector<unsigned char>> packets;
    for (int i = 0; i < 200; ++i)
        packets.push_back(Pattern(rng() % (700 * 1024) + 1, unsigned(i)));
    std::thread writer([&] {
        for (auto& p : packets) {
            const uint32_t n = uint32_t(p.size());
            EXPECT_TRUE(pipe.Write(4, reinterpret_cast<const unsigned char*>(&n)));
            EXPECT_TRUE(pipe.Write(n, p.data()));
        }
    });
    ReadPackets(pipe, packets);
    if (HasFatalFailure())
        pipe.Abort();  // the writer must not wait for a reader that stopped
    writer.join();
    EXPECT_LE(pipe.TotalBufferSize(), pipe.MaximumAllocateSize());
}

INSTANTIATE_TEST_SUITE_P(MemoryAndDisk, PipeStream, ::testing::Values(false, true));

TEST(PipeThreshold, FromMeminfoText)
{
    const char* text = "MemTotal: 100 kB\nMemFree:  1000 kB\nBuffers: 24 kB\nCached:  1024 kB\n";
    EXPECT_EQ(DiskModeThresholdFromText(text, 2, ~0ULL), (1000ULL + 24 + 1024) * 512);
    EXPECT_EQ(DiskModeThresholdFromText(text, 4, ~0ULL), (1000ULL + 24 + 1024) * 256);
    EXPECT_EQ(DiskModeThresholdFromText(text, 2, 4096), 4096ULL);
    EXPECT_EQ(DiskModeThresholdFromText("MemFree: 10 kB\n", 2, ~0ULL), 10ULL * 512);
    EXPECT_EQ(DiskModeThresholdFromText("Cached: 10 kB\n", 2, 777), 777ULL);
}

// A ring as large as a device pipe's takes big writes another way than a
// small one; header-sized and odd-sized pieces land at every alignment,
// across block ends and around the ring, and every byte comes back.
TEST(Pipe, LargeRingReturnsEveryByteOfOddSizedPacketsAroundTheRing)
{
    CExtPipe pipe(kMemory, 24 * MiB, 24 * MiB);
    ASSERT_GE(pipe.TotalBufferSize(), 24 * MiB);
    const size_t sizes[] = {28, 65536, 65535 + 28, 300001, 2 * MiB + 12345, 131072 + 3, 17, 1 * MiB - 1};
    // One packet always stays unread, so the ring is never empty and the
    // write position goes round it.
    std::vector<unsigned char> back, previous;
    unsigned seed = 1;
    for (int round = 0; round < 12; ++round) {
        for (size_t n : sizes) {
            auto data = Pattern(n, seed++);
            ASSERT_TRUE(pipe.Write(unsigned(n), data.data()));
            if (!previous.empty()) {
                back.assign(previous.size(), 0);
                ASSERT_TRUE(pipe.Read(unsigned(back.size()), back.data()));
                ASSERT_EQ(back, previous) << "round " << round << " size " << n;
            }
            previous = std::move(data);
        }
    }
    back.assign(previous.size(), 0);
    ASSERT_TRUE(pipe.Read(unsigned(back.size()), back.data()));
    EXPECT_EQ(back, previous);
    EXPECT_EQ(pipe.DataSize(), 0);
}

// Writing in place: a span reserved at the write position is filled and
// published; the reader sees nothing of it before, and exactly its bytes
// after, in order with ordinary writes.
TEST(PipeReserve, SpanIsUnseenUntilCommittedThenArrivesInOrderWithWrites)
{
    CExtPipe pipe(kMemory, 0, 0);
    const auto before = Pattern(1000, 11);
    const auto inPlace = Pattern(300000, 12);
    const auto after = Pattern(77, 13);
    ASSERT_TRUE(pipe.Write(unsigned(before.size()), before.data()));
    unsigned char* span = pipe.Reserve(unsigned(inPlace.size()));
    ASSERT_NE(span, nullptr);
    std::memcpy(span, inPlace.data(), inPlace.size());
    EXPECT_EQ(pipe.DataSize(), 1000);
    EXPECT_EQ(pipe.FreeSize(), pipe.TotalBufferSize() - 1000);
    ASSERT_TRUE(pipe.Commit(unsigned(inPlace.size())));
    ASSERT_TRUE(pipe.Write(unsigned(after.size()), after.data()));
    std::vector<unsigned char> got(before.size() + inPlace.size() + after.size());
    ASSERT_TRUE(pipe.Read(unsigned(got.size()), got.data()));
    EXPECT_EQ(0, std::memcmp(got.data(), before.data(), before.size()));
    EXPECT_EQ(0, std::memcmp(got.data() + before.size(), inPlace.data(), inPlace.size()));
    EXPECT_EQ(0, std::memcmp(got.data() + before.size() + inPlace.size(), after.data(), after.size()));
    EXPECT_EQ(pipe.DataSize(), 0);
}

TEST(PipeReserve, CommitPublishesOnlyThePartAskedAndZeroGivesTheSpanUp)
{
    CExtPipe pipe(kMemory, 0, 0);
    unsigned char* span = pipe.Reserve(1000);
    ASSERT_NE(span, nullptr);
    EXPECT_FALSE(pipe.Commit(1001));  // more than was reserved
    EXPECT_EQ(pipe.DataSize(), 0);
    ASSERT_EQ(pipe.Reserve(1000), span);
    ASSERT_TRUE(pipe.Commit(0));
    EXPECT_EQ(pipe.DataSize(), 0);
    EXPECT_FALSE(pipe.Commit(1));  // nothing reserved any more
    ASSERT_EQ(pipe.Reserve(1000), span);
    span[0] = 5;
    span[1] = 6;
    ASSERT_TRUE(pipe.Commit(1));
    EXPECT_EQ(pipe.DataSize(), 1);
    const auto next = Pattern(10, 14);
    ASSERT_TRUE(pipe.Write(10, next.data()));
    std::vector<unsigned char> got(11);
    ASSERT_TRUE(pipe.Read(11, got.data()));
    EXPECT_EQ(got[0], 5);
    EXPECT_EQ(0, std::memcmp(got.data() + 1, next.data(), 10));
}

// Where the pipe cannot give one piece of storage the writer copies instead.
TEST(PipeReserve, NoSpanAcrossABlockEndNorOnDisk)
{
    CExtPipe pipe(kMemory, 0, 0);
    std::vector<unsigned char> fill(CExtPipe::kBlockSize - 100);
    ASSERT_TRUE(pipe.Write(unsigned(fill.size()), fill.data()));
    EXPECT_EQ(pipe.Reserve(101), nullptr);
    EXPECT_NE(pipe.Reserve(100), nullptr);  // up to the block end exactly
    ASSERT_TRUE(pipe.Commit(100));
    EXPECT_NE(pipe.Reserve(unsigned(CExtPipe::kBlockSize)), nullptr);  // a whole next block
    ASSERT_TRUE(pipe.Commit(0));
    EXPECT_EQ(pipe.Reserve(unsigned(CExtPipe::kBlockSize) + 1), nullptr);

    CExtPipe disk(kDisk, 3 * MiB, 5 * MiB);
    ASSERT_TRUE(disk.IsDiskMode());
    EXPECT_EQ(disk.Reserve(100), nullptr);
    EXPECT_EQ(disk.TryReserve(100), nullptr);
}

TEST(PipeReserve, TryReserveDoesNotWaitForRoom)
{
    Watchdog dog(60, "try reserve");
    CExtPipe pipe(kMemory, 2 * MiB, 2 * MiB);  // fixed 4 MiB
    std::vector<unsigned char> big(3 * MiB);
    ASSERT_TRUE(pipe.Write(unsigned(big.size()), big.data()));
    ASSERT_TRUE(pipe.Read(1 * MiB, nullptr));  // 2 MiB free: the rest of block 2, the head of block 1
    unsigned char* span = pipe.TryReserve(1 * MiB);
    EXPECT_NE(span, nullptr);
    EXPECT_EQ(pipe.Reserve(1 * MiB), span);  // asked again: the same span
    ASSERT_TRUE(pipe.Commit(1 * MiB));       // the writer is at the start of block 1, 1 MiB free
    EXPECT_EQ(pipe.TryReserve(1 * MiB + 10), nullptr);
    EXPECT_NE(pipe.TryReserve(1 * MiB), nullptr);
    ASSERT_TRUE(pipe.Commit(0));
    EXPECT_EQ(pipe.DataSize(), 3 * MiB);
}

// A reservation waits for room as a write does; the reader's progress or
// the abort ends the wait, and a span cannot be published once aborted.
TEST(PipeReserve, ReserveWaitsForTheReaderAndEndsOnAbort)
{
    Watchdog dog(60, "reserve wait");
    CExtPipe pipe(kMemory, 2 * MiB, 2 * MiB);  // fixed 4 MiB
    const auto first = Pattern(4 * MiB, 15);
    ASSERT_TRUE(pipe.Write(unsigned(first.size()), first.data()));  // full, the writer back at block 1
    const auto second = Pattern(1 * MiB + 10, 16);
    std::thread writer([&] {
        unsigned char* span = pipe.Reserve(unsigned(second.size()));
        ASSERT_NE(span, nullptr);
        std::memcpy(span, second.data(), second.size());
        EXPECT_TRUE(pipe.Commit(unsigned(second.size())));
    });
    std::vector<unsigned char> got(first.size());
    ASSERT_TRUE(pipe.Read(unsigned(got.size()), got.data()));
    EXPECT_EQ(got, first);
    got.resize(second.size());
    ASSERT_TRUE(pipe.Read(unsigned(got.size()), got.data()));
    EXPECT_EQ(got, second);
    writer.join();

    CExtPipe full(kMemory, 2 * MiB, 2 * MiB);
    ASSERT_TRUE(full.Write(unsigned(first.size()), first.data()));
    std::thread blocked([&] { EXPECT_EQ(full.Reserve(unsigned(second.size())), nullptr); });
    std::this_thread::yield();
    full.Abort();
    blocked.join();

    CExtPipe aborted(kMemory, 0, 0);
    ASSERT_NE(aborted.Reserve(100), nullptr);
    aborted.Abort();
    EXPECT_FALSE(aborted.Commit(100));
    EXPECT_EQ(aborted.DataSize(), 0);
}

// Packets written in place where they fit and by copy where they do not,
// around a ring that the reader drains on another thread.
TEST(PipeReserve, InPlaceAndCopiedPacketsArriveByteForByteAroundTheRing)
{
    Watchdog dog(120, "reserve stream");
    CExtPipe pipe(kMemory, 2 * MiB, 6 * MiB);
    std::mt19937 rng(21);
    std::vector<std::vector<unsigned char>> packets;
    for (int i = 0; i < 150; ++i)
        packets.push_back(Pattern(rng() % (600 * 1024) + 1, unsigned(100 + i)));
    std::atomic<int> inPlace{0};
    std::thread writer([&] {
        for (auto& p : packets) {
            const uint32_t n = uint32_t(p.size());
            unsigned char* span = pipe.Reserve(4 + n);
            if (span == nullptr) {
                EXPECT_TRUE(pipe.Write(4, reinterpret_cast<const unsigned char*>(&n)));
                EXPECT_TRUE(pipe.Write(n, p.data()));
                continue;
            }
            std::memcpy(span, &n, 4);
            std::memcpy(span + 4, p.data(), n);
            EXPECT_TRUE(pipe.Commit(4 + n));
            ++inPlace;
        }
    });
    ReadPackets(pipe, packets);
    if (HasFatalFailure())
        pipe.Abort();  // the writer must not wait for a reader that stopped
    writer.join();
    EXPECT_GT(inPlace, 0);
    EXPECT_LT(inPlace, int(packets.size()));
    EXPECT_LE(pipe.TotalBufferSize(), pipe.MaximumAllocateSize());
}

namespace {

// Where the next in-place span would start: the write position.
unsigned char* WritePosition(CExtPipe& pipe)
{
    unsigned char* at = pipe.TryReserve(4096);
    EXPECT_TRUE(pipe.Commit(0));
    return at;
}

}  // namespace

// A ring that the reader keeps draining writes into the same storage again,
// so a long batch brings no more of the ring into memory than a short one.
TEST(PipeRing, DrainedRingStartsOverAtItsFirstBlock)
{
    CExtPipe pipe(kMemory, 8 * MiB, 8 * MiB);
    const auto data = Pattern(size_t(MiB + MiB / 2), 5);
    std::vector<unsigned char> back(data.size());
    unsigned char* const first = WritePosition(pipe);
    ASSERT_NE(first, nullptr);
    for (int round = 0; round < 16; ++round) {
        ASSERT_TRUE(pipe.Write(unsigned(data.size()), data.data()));
        ASSERT_TRUE(pipe.Read(unsigned(back.size()), back.data()));
        ASSERT_EQ(back, data);
        EXPECT_EQ(WritePosition(pipe), first) << "round " << round;
    }
}

// Bytes still in the ring, or a span the writer holds, keep the positions
// where they are even when the reader has taken everything published.
TEST(PipeRing, ReservedSpanKeepsItsPlaceWhenTheReaderDrainsTheRest)
{
    CExtPipe pipe(kMemory, 4 * MiB, 4 * MiB);
    const auto before = Pattern(100, 6), inPlace = Pattern(50, 7);
    ASSERT_TRUE(pipe.Write(unsigned(before.size()), before.data()));
    unsigned char* span = pipe.Reserve(unsigned(inPlace.size()));
    ASSERT_NE(span, nullptr);
    std::vector<unsigned char> back(before.size());
    ASSERT_TRUE(pipe.Read(unsigned(back.size()), back.data()));
    EXPECT_EQ(back, before);
    std::memcpy(span, inPlace.data(), inPlace.size());
    ASSERT_TRUE(pipe.Commit(unsigned(inPlace.size())));
    back.assign(inPlace.size(), 0);
    ASSERT_TRUE(pipe.Read(unsigned(back.size()), back.data()));
    EXPECT_EQ(back, inPlace);

    unsigned char* const drained = WritePosition(pipe);
    const auto rest = Pattern(300, 8);
    ASSERT_TRUE(pipe.Write(unsigned(rest.size()), rest.data()));
    back.assign(100, 0);
    ASSERT_TRUE(pipe.Read(100, back.data()));
    EXPECT_EQ(WritePosition(pipe), drained + 300) << "200 bytes are still unread";
    back.assign(200, 0);
    ASSERT_TRUE(pipe.Read(200, back.data()));
    EXPECT_EQ(0, std::memcmp(back.data(), rest.data() + 100, 200));
    EXPECT_EQ(WritePosition(pipe), drained);
}
