// The thread plan, the pipe layout per plan, the job sizes and the status
// list, table by table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "job/gcd_lcm.h"
#include "job/job_sizes.h"
#include "job/thread_plan.h"
#include "reader/status_list.h"

// Pins the arithmetic a job is set up with: divisor and multiple, the thread mask made from job
// flags, the pipe layout looked up by plan number, buffer sizes, and the codes written to a status
// list. The expectations are literal numbers or formulas worked out again in the test. The size
// tests start from GreyInput and alter the fields they vary, while the list test runs one body
// over a table of cases. No state passes between tests, so their order does not matter.
TEST(GcdLcm, Table)
{
    EXPECT_EQ(GetGCD(12, 18), 6u);
    EXPECT_EQ(GetGCD(7, 0), 7u);
    EXPECT_EQ(GetGCD(0, 0), 0u);
    EXPECT_EQ(GetLCM(4, 6), 12u);
    // The divisor of this pair is zero, so a plain a * b / GCD would divide by zero here.
    EXPECT_EQ(GetLCM(0, 0), 0u);
    EXPECT_EQ(GetLCM(5, 1), 5u);
}

// The expected masks fit one bit per input: 1 for the second argument, 2 for dwDemultiplex, 4 for
// dwDuplex and 8 for dwContinuousDuplex, so the third check is 4 + 8 = 12. The setup is cleared
// between groups because a flag left set would add its bit to the next mask.
TEST(ThreadPlan, MaskFollowsTheJobFlags)
{
    KsJobSetup j{};
    EXPECT_EQ(ComputeThreadPlan(j, false), 0u);
    j.dwDuplex = 1;
    j.dwDemultiplex = 1;
    EXPECT_EQ(ComputeThreadPlan(j, true), 7u);
    j = KsJobSetup{};
    j.dwDuplex = 1;
    j.dwContinuousDuplex = 1;
    EXPECT_EQ(ComputeThreadPlan(j, false), 12u);
    j = KsJobSetup{};
    j.dwDecodeOnly = 1;
    j.dwJpegWithoutChain = 1;
    EXPECT_EQ(ComputeThreadPlan(j, false), 192u);
    j = KsJobSetup{};
    j.dwIRUV = 1;
    j.dwJpegWithChain = 1;
    EXPECT_EQ(ComputeThreadPlan(j, true), 49u);
}

TEST(ThreadPlan, EveryListedPlanDestroysEachCreatedPipeOnce)
{
    const uint32_t plans[] = {0, 1, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 33, 37, 64, 68, 128, 132, 161, 165, 192, 196};
    for (uint32_t plan : plans) {
        SCOPED_TRACE(plan);
        const KsPlanLayout* l = FindPlanLayout(plan);
        ASSERT_NE(l, nullptr);
        ASSERT_LE(l->pipeCount, KS_PLAN_MAX_PIPES);
        std::set<int> created, destroyed;
        for (int i = 0; i < l->pipeCount; ++i) {
            created.insert(l->pipes[i].slot);
            destroyed.insert(l->destroy[i]);
        }
        EXPECT_EQ(created.size(), size_t(l->pipeCount)) << "a slot created twice";
        // The destroy list is read for pipeCount entries too. Since the created set has that many
        // members, equality leaves no room for a repeat: each pipe is destroyed once and none is
        // left over.
        EXPECT_EQ(created, destroyed);
        for (int i = 0; i < l->shareCount; ++i) {
            EXPECT_EQ(created.count(l->shares[i].source), 1u) << "a share names a pipe the plan has not";
            EXPECT_EQ(created.count(l->shares[i].slot), 0u) << "a share overwrites a created pipe";
        }
        // Every plan ends in the read pipes the per-page reader takes.
        const bool front = created.count(KS_PIPE_READ_FRONT) != 0;
        // The front read slot may be filled by a share instead of a created pipe, so both lists
        // have to be searched.
        bool shared = false;
        for (int i = 0; i < l->shareCount; ++i)
            shared = shared || l->shares[i].slot == KS_PIPE_READ_FRONT;
        EXPECT_TRUE(front || shared);
    }
    // The loop has already found plan 37, or its ASSERT would have ended the test, so the pointer
    // can be used. The combinations 20 (16 + 4) and 36 (32 + 4) have no layout and the lookup
    // answers null.
    EXPECT_EQ(FindPlanLayout(37)->pipeCount, 8);
    EXPECT_EQ(FindPlanLayout(20), nullptr);
    EXPECT_EQ(FindPlanLayout(36), nullptr);
}

// The plans of a pair differ only by 64: 128 + 64 = 192 and 132 + 64 = 196. Slots are compared
// position by position, so the order of creation and destruction must match as well.
TEST(ThreadPlan, TwinPlansCreateTheSamePipes)
{
    for (auto pair : {std::pair<uint32_t, uint32_t>{128, 192}, {132, 196}}) {
        const KsPlanLayout* a = FindPlanLayout(pair.first);
        const KsPlanLayout* b = FindPlanLayout(pair.second);
        // The loop takes its bound from the first layout and indexes both, so unequal counts must
        // stop the test here.
        ASSERT_EQ(a->pipeCount, b->pipeCount);
        for (int i = 0; i < a->pipeCount; ++i) {
            EXPECT_EQ(a->pipes[i].slot, b->pipes[i].slot);
            EXPECT_EQ(a->destroy[i], b->destroy[i]);
        }
    }
}

namespace {

// A page with easy numbers: 200 pixels of 8 bits make a 200-byte line, and 300 lines make 60000
// bytes. Device and application agree, so a test that changes one side sees the effect of that
// side alone.
KsJobSizeInput GreyInput()
{
    KsJobSizeInput in{};
    in.device.PixelNum = in.application.PixelNum = 200;
    in.device.LineNum = in.application.LineNum = 300;
    in.device.BitsPerPixel = in.application.BitsPerPixel = 8;
    in.device.ScanMode = in.application.ScanMode = 2;
    in.device.YRes = 100;
    in.transferSize = 0x40000;
    in.lineBoundary = 1;
    in.jpegBoundary = 16;
    return in;
}

}  // namespace

TEST(JobSizes, SimplexRawPage)
{
    KsJobSizes s;
    ASSERT_EQ(ComputeJobSizes(GreyInput(), &s), 0);
    EXPECT_EQ(s.dwLineBytes, 200u);
    EXPECT_EQ(s.llPageBytes, 60000);
    EXPECT_EQ(s.llApplicationPageBytes, 60000);
    EXPECT_EQ(s.dwTransferUnit, 200u);
    // Whole lines only: 262144 / 200 gives 1310 lines, hence a chunk of 262000 bytes.
    EXPECT_EQ(s.dwChunkSize, 200u * (0x40000 / 200));
    EXPECT_EQ(s.dwPipeMemoryUsageDivider, 2u);
    EXPECT_EQ(s.qwPipeDiskModeHardLimit, 0x8000000u);
    EXPECT_EQ(s.qwBatchScanDisableThreshold, 0x8000000u - 0x100000u);
    // Uses the transfer size the function reports, so any rounding of it is followed. With one
    // above 60000 the quotient is 0 and the minimum is 60000 + 28 * 12 + 254 = 60590.
    const int64_t dmin = 60000 + 28 * (60000 / int64_t(s.dwTransferSize) + 12) + 254;
    EXPECT_EQ(s.llDeviceMin, dmin);
    EXPECT_EQ(s.llDeviceMax, dmin * 4);
    // The constants are again 28 per block: 12 * 28 = 336 and 20 * 28 = 560.
    EXPECT_EQ(s.llStageMin, 12 * int64_t(s.dwTransferSize) + 336);
    EXPECT_EQ(s.llStageMax, 20 * int64_t(s.dwTransferSize) + 560);
    EXPECT_EQ(s.llRearRead, 90000);
}

TEST(JobSizes, UnknownLengthTakesFourMiBAndPageModeMaximum)
{
    KsJobSizeInput in = GreyInput();
    in.lengthUnknown = true;
    KsJobSizes s;
    ASSERT_EQ(ComputeJobSizes(in, &s), 0);
    EXPECT_EQ(s.llPageBytes, 4194304);
    EXPECT_EQ(s.llApplicationPageBytes, 4194304);
    // One and a half pages, 6291456 bytes, replaces the fourfold minimum of the simplex case, but
    // the maximum may never fall below the minimum.
    EXPECT_EQ(s.llDeviceMax, std::max<int64_t>(4194304 + 4194304 / 2, s.llDeviceMin));
}

// A continuous scan has no page length: its pages are sized for fourteen
// inches of device lines, the application's page is that size too, and no
// application page size can refuse it.
TEST(JobSizes, ContinuousPagesAreFourteenInchesOfDeviceLines)
{
    KsJobSizeInput in = GreyInput();
    in.continuous = true;
    // HugePageIsOutOfMemory gets -2006 for these same values; here they must have no effect.
    in.application.PixelNum = 0xFFFFFFF0u;
    in.application.LineNum = 0xFFFFFFF0u;
    KsJobSizes s;
    ASSERT_EQ(ComputeJobSizes(in, &s), 0);
    EXPECT_EQ(s.llPageBytes, 200 * 14 * 100);
    EXPECT_EQ(s.llApplicationPageBytes, 200 * 14 * 100);
}

// The 16 MiB cache size becomes a limit of 8 MiB, and the memory divider is 4 where the simplex
// page has 2.
TEST(JobSizes, DuplexHalvesTheCacheLimit)
{
    KsJobSizeInput in = GreyInput();
    in.duplex = true;
    in.application.CacheMode = 0;
    in.application.CacheSize = 0x1000000;
    KsJobSizes s;
    ASSERT_EQ(ComputeJobSizes(in, &s), 0);
    EXPECT_EQ(s.dwPipeMemoryUsageDivider, 4u);
    EXPECT_EQ(s.qwPipeDiskModeHardLimit, 0x800000u);
}

// The input is rebuilt before each case, so a single cause explains each -2005. A size can also
// become zero by rounding: 7 pixels of 1 bit are 7 / 8 = 0 whole bytes.
TEST(JobSizes, ZeroSizesAreRefusedInsteadOfDividingByZero)
{
    KsJobSizes s;
    KsJobSizeInput in = GreyInput();
    in.device.PixelNum = 0;
    EXPECT_EQ(ComputeJobSizes(in, &s), -2005);
    in = GreyInput();
    in.device.BitsPerPixel = 1;
    in.device.PixelNum = 7;  // less than one byte per line
    EXPECT_EQ(ComputeJobSizes(in, &s), -2005);
    in = GreyInput();
    in.demultiplex = true;
    in.demultiplexBlock = 0;
    EXPECT_EQ(ComputeJobSizes(in, &s), -2005);
    in = GreyInput();
    in.lineBoundary = 0;
    EXPECT_EQ(ComputeJobSizes(in, &s), -2005);
    in = GreyInput();
    in.transferSize = 0;
    EXPECT_EQ(ComputeJobSizes(in, &s), -2005);
}

// At one byte per pixel the application page comes close to 2^64 bytes, beyond a signed 64-bit
// size. The device page stays ordinary, so the refusal comes from the application side.
TEST(JobSizes, HugePageIsOutOfMemory)
{
    KsJobSizeInput in = GreyInput();
    in.application.PixelNum = 0xFFFFFFF0u;
    in.application.LineNum = 0xFFFFFFF0u;
    KsJobSizes s;
    EXPECT_EQ(ComputeJobSizes(in, &s), -2006);
}

TEST(JobSizes, ApplicationBufferLimit)
{
    bool adjusted = true;
    // The flag starts as true, so the check below also proves that the call writes false. One byte
    // under 50 MiB passes unchanged, although it is no multiple of 1000; at 50 MiB the size is cut
    // to 52428 * 1000.
    EXPECT_EQ(DefaultApplicationBlock(52428799, 1000, &adjusted), 52428799u);
    EXPECT_FALSE(adjusted);
    EXPECT_EQ(DefaultApplicationBlock(52428800, 1000, &adjusted), 52428000u);
    EXPECT_TRUE(adjusted);
    SCANPARAMETER_UNION a{};
    a.BytesPerLine = 600;
    // Cut to whole lines: 4000 / 600 = 6, and 6 * 600 = 3600. The scan mode set next leaves the
    // block uncut.
    EXPECT_EQ(FallbackApplicationBlock(a, 4000, false), 3600u);
    a.ScanMode = 0x03000004;
    EXPECT_EQ(FallbackApplicationBlock(a, 4000, false), 4000u);
}

// One call and the entries it must produce, in order; entries past the end of `expected` must be
// zero.
struct ListCase {
    long status, message;
    int eop, eof, eos;
    std::vector<int64_t> expected;
};

class StatusList : public ::testing::TestWithParam<ListCase> {};

TEST_P(StatusList, ExpandsAndOrdersTheCodes)
{
    const ListCase c = GetParam();
    STATUSLIST_VER200 list;
    // Filled with a non-zero pattern so that an entry or reserved field the call leaves unwritten
    // fails the zero checks.
    std::memset(&list, 0xAB, sizeof(list));
    AnalyzeStatusToList(c.status, c.message, c.eop, c.eof, c.eos, &list);
    EXPECT_EQ(list.Version, 200);
    EXPECT_EQ(list.Size, 88);
    for (size_t i = 0; i < KS_STATUSLIST_ENTRIES; ++i)
        EXPECT_EQ(list.Status[i], i < c.expected.size() ? c.expected[i] : 0) << i;
    for (int64_t r : list.lReserved)
        EXPECT_EQ(r, 0);
}

// A code can expand to two entries: -60000 becomes -2022, -3101, and the end of page then adds its
// own -2022. Status comes before message, and the end of page comes last. With both codes expanded
// and all flags set, six entries result and that closing -2022 is absent. -65000 adds no entry.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusList,
    ::testing::Values(ListCase{-60000, 0, 1, 0, 0, {-2022, -3101, -2022}},
                      ListCase{0, -60001, 1, 0, 0, {-2022, -2039, -2022}},
                      ListCase{-2010, 0, 1, 0, 0, {-2010, -2022}}, ListCase{0, 0, 0, 0, 0, {}},
                      ListCase{-2013, -3101, 1, 1, 1, {-2013, -3101, -2045, -2038, -2022}},
                      ListCase{-60000, -60000, 1, 1, 1, {-2022, -3101, -2022, -3101, -2045, -2038}},
                      ListCase{-65000, 0, 1, 0, 0, {-2022}}));

// Several writer errors share one result, so the writer's own code cannot be recovered from it. A
// positive value counts as success.
TEST(StatusList, JfifWriterResults)
{
    EXPECT_EQ(AnalyzeKSJFIFWriterErr(-8), -2005);
    EXPECT_EQ(AnalyzeKSJFIFWriterErr(-7), -2999);
    EXPECT_EQ(AnalyzeKSJFIFWriterErr(-6), -2006);
    EXPECT_EQ(AnalyzeKSJFIFWriterErr(-5), -2006);
    EXPECT_EQ(AnalyzeKSJFIFWriterErr(-4), -2999);
    EXPECT_EQ(AnalyzeKSJFIFWriterErr(-3), -2005);
    EXPECT_EQ(AnalyzeKSJFIFWriterErr(-2), -2999);
    EXPECT_EQ(AnalyzeKSJFIFWriterErr(-1), -2005);
    EXPECT_EQ(AnalyzeKSJFIFWriterErr(1), 0);
}
