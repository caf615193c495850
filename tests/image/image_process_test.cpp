// The chain machinery: building, running, stage results, buffer growth and
// the failure paths.
#include <gtest/gtest.h>

#include <cstring>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "stage_test_support.h"

namespace {

constexpr INT kParameterError = -2005;
constexpr INT kMemoryError = -2006;

// Describes a stage that turns lines of "from" bytes into lines of "to" bytes. Widening fills the
// end of each line with the pad byte, narrowing drops the end: with 2 to 3 and pad 9, the bytes 1
// 2 3 4 become 1 2 9 3 4 9.
CImageProcess_Parameter_ModifyWidth Width(DWORD from, DWORD to, BYTE pad) {
    CImageProcess_Parameter_ModifyWidth p{};
    p.dwSrcBytesPerLine = from;
    p.dwDstBytesPerLine = to;
    p.bPaddingValue = pad;
    return p;
}

TEST(ImageProcess, ZeroStagesHandTheInputBack) {
    CImageProcess chain;
    ASSERT_TRUE(chain.Initialize(0, nullptr));
    ASSERT_TRUE(chain.Reset());
    const BYTE data[5] = {1, 2, 3, 4, 5};
    BYTE* out = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(chain.Process(data, sizeof(data), &out, &length));
    // The pointers are compared, not the bytes: without stages the result is the caller's own
    // input, not a copy, and lives only as long as that input.
    EXPECT_EQ(out, data);
    EXPECT_EQ(length, 5u);
}

TEST(ImageProcess, IdsWithoutAFunctionRowAreRefused) {
    // The block is valid for the call, so a refusal can only come from the id. Each id gets a new
    // chain, because a chain takes Initialize only once.
    CImageProcess_Parameter_ColorPixel block{};
    for (DWORD id : {0u, 1u, 3u, 7u, 11u, 24u, 25u, 27u, 36u, 0xFFFFu}) {
        CImageProcess chain;
        CImageProcess_InitializeParameter entry{id, &block};
        EXPECT_FALSE(chain.Initialize(1, &entry)) << id;
        EXPECT_EQ(chain.GetLastError(), kParameterError) << id;
    }
}

TEST(ImageProcess, AMissingBlockOrListIsRefused) {
    CImageProcess chain;
    CImageProcess_InitializeParameter entry{KS_STAGE_MODIFY_WIDTH, nullptr};
    EXPECT_FALSE(chain.Initialize(1, &entry));
    EXPECT_EQ(chain.GetLastError(), kParameterError);
    CImageProcess other;
    EXPECT_FALSE(other.Initialize(2, nullptr));
    EXPECT_EQ(other.GetLastError(), kParameterError);
}

TEST(ImageProcess, AChainIsBuiltOnlyOnce) {
    auto p = Width(4, 4, 0);
    CImageProcess_InitializeParameter entry{KS_STAGE_MODIFY_WIDTH, &p};
    CImageProcess chain;
    ASSERT_TRUE(chain.Initialize(1, &entry));
    // The same valid list is refused the second time, so the failure comes from the chain already
    // being built and not from its arguments.
    EXPECT_FALSE(chain.Initialize(1, &entry));
}

TEST(ImageProcess, ParameterBlocksAreCopied) {
    auto p = Width(2, 3, 9);
    CImageProcess_InitializeParameter entry{KS_STAGE_MODIFY_WIDTH, &p};
    CImageProcess chain;
    ASSERT_TRUE(chain.Initialize(1, &entry));
    p.bPaddingValue = 1;  // the chain keeps its own copy
    p.dwDstBytesPerLine = 100;
    ASSERT_TRUE(chain.Reset());
    const BYTE in[4] = {1, 2, 3, 4};
    BYTE* out = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(chain.Process(in, 4, &out, &length));
    // Lines of 2 bytes grow to 3 with pad 9, the values at the time of Initialize. The later
    // changes to 1 and 100 must not show.
    EXPECT_EQ(Bytes(out, out + length), (Bytes{1, 2, 9, 3, 4, 9}));
}

TEST(ImageProcess, AFailingInitStopsTheBuildWithItsCode) {
    // The bad entry stands between two good ones, so the build has to stop in the middle of the
    // list and keep the error of that entry.
    auto good = Width(4, 4, 0);
    auto bad = Width(0, 4, 0);  // zero-byte lines cannot be counted
    CImageProcess_InitializeParameter list[3] = {
        {KS_STAGE_MODIFY_WIDTH, &good}, {KS_STAGE_MODIFY_WIDTH, &bad}, {KS_STAGE_MODIFY_WIDTH, &good}};
    CImageProcess chain;
    EXPECT_FALSE(chain.Initialize(3, list));
    EXPECT_EQ(chain.GetLastError(), kParameterError);
    BYTE* out = nullptr;
    DWORD length = 0;
    const BYTE in[4] = {};
    EXPECT_FALSE(chain.Process(in, 4, &out, &length));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
}

// The last stage's Init failing leaves that stage without its state; the
// chain must refuse Reset and Process with the build's error rather than
// run the stage.
TEST(ImageProcess, AChainWhoseLastInitFailedIsNotRun) {
    // The first stage is valid and passes 6-byte lines, two pixels of three bytes, so that only
    // the last stage can be the one that fails.
    auto width = Width(6, 6, 0);
    CImageProcess_Parameter_C24ToG8 grey{};
    grey.Pixel = 2;
    grey.CofficientR = grey.CofficientG = grey.CofficientB = 1.0 / 3;
    grey.ColorFilter = 4;  // no such channel
    CImageProcess_InitializeParameter list[2] = {{KS_STAGE_MODIFY_WIDTH, &width}, {KS_STAGE_C24_TO_G8, &grey}};
    CImageProcess chain;
    EXPECT_FALSE(chain.Initialize(2, list));
    // The code itself is left open here. What counts is that it is not 0 and that the refused
    // Reset and Process calls below still report the same one.
    const INT code = chain.GetLastError();
    EXPECT_NE(code, 0);
    EXPECT_FALSE(chain.Reset());
    EXPECT_EQ(chain.GetLastError(), code);
    BYTE* out = nullptr;
    DWORD length = 0;
    const BYTE in[6] = {10, 20, 30, 40, 50, 60};
    EXPECT_FALSE(chain.Process(in, 6, &out, &length));
    EXPECT_EQ(chain.GetLastError(), code);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(ImageProcess, StageResultsAreThoseOfTheLastProcess) {
    // The input 1 2 3 4 becomes 1 2 7 3 4 7 after the first stage. The second keeps one byte of
    // every three, which leaves 1 3.
    auto widen = Width(2, 3, 7);
    auto narrow = Width(3, 1, 0);
    CImageProcess_InitializeParameter list[2] = {{KS_STAGE_MODIFY_WIDTH, &widen}, {KS_STAGE_MODIFY_WIDTH, &narrow}};
    CImageProcess chain;
    ASSERT_TRUE(chain.Initialize(2, list));
    ASSERT_TRUE(chain.Reset());
    const BYTE in[4] = {1, 2, 3, 4};
    BYTE* out = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(chain.Process(in, 4, &out, &length));
    EXPECT_EQ(Bytes(out, out + length), (Bytes{1, 3}));

    DWORD stageLength = 0;
    BYTE* stageData = nullptr;
    ASSERT_TRUE(chain.GetStageResult(0, &stageLength, &stageData));
    EXPECT_EQ(Bytes(stageData, stageData + stageLength), (Bytes{1, 2, 7, 3, 4, 7}));
    ASSERT_TRUE(chain.GetStageResult(1, &stageLength, &stageData));
    // The result of the last stage is the very buffer that Process handed out, so both pointers
    // refer to the same memory.
    EXPECT_EQ(stageData, out);

    // Both outputs are preloaded with values other than zero, so that the failing call has to
    // clear them. Index 2 is one past the last of the two stages.
    stageLength = 99;
    stageData = out;
    EXPECT_FALSE(chain.GetStageResult(2, &stageLength, &stageData));
    EXPECT_EQ(stageLength, 0u);
    EXPECT_EQ(stageData, nullptr);
}

TEST(ImageProcess, IncompleteLinesAreIgnored) {
    OneStage<CImageProcess_Parameter_ModifyWidth> stage(KS_STAGE_MODIFY_WIDTH, Width(4, 4, 0));
    ASSERT_TRUE(stage.Ok());
    // Ten bytes hold two whole 4-byte lines, and the last two bytes are dropped. They do not join
    // the next block either: 2 + 3 bytes would complete a line, yet the second run gives nothing.
    EXPECT_EQ(stage.Run(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(stage.Run(Bytes{1, 2, 3}), Bytes{});
}

TEST(ImageProcess, BuffersGrowOnlyWhenABlockNeedsMore) {
    OneStage<CImageProcess_Parameter_ModifyWidth> stage(KS_STAGE_MODIFY_WIDTH, Width(4, 4, 0));
    ASSERT_TRUE(stage.Ok());
    Bytes small(40, 1), large(400, 2);
    stage.Run(small);
    DWORD length = 0;
    BYTE* first = nullptr;
    ASSERT_TRUE(stage.Chain().GetStageResult(0, &length, &first));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    stage.Run(small);
    BYTE* second = nullptr;
    ASSERT_TRUE(stage.Chain().GetStageResult(0, &length, &second));
    // Equal pointers show that the buffer was reused. A stage result therefore holds only until
    // the next run, which writes over it.
    EXPECT_EQ(first, second);  // the same block size allocates nothing
    EXPECT_EQ(stage.Run(large), large);
    BYTE* third = nullptr;
    ASSERT_TRUE(stage.Chain().GetStageResult(0, &length, &third));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(third) % 16, 0u);
    EXPECT_EQ(stage.Run(small), small);  // a smaller block keeps the larger buffer
    BYTE* fourth = nullptr;
    ASSERT_TRUE(stage.Chain().GetStageResult(0, &length, &fourth));
    EXPECT_EQ(third, fourth);
}

TEST(ImageProcess, ResizeStageBufferKeepsSlackAndAlignment) {
    // The record must start zeroed, since the resize reads the capacity and the allocation it
    // already holds.
    CImageProcess_StageInformation stage{};
    ASSERT_TRUE(CImageProcess::ResizeStageBuffer(&stage, 100));
    // The capacity is the size asked for plus 32 bytes of slack: 100 + 32 = 132.
    EXPECT_EQ(stage.dwOutputCapacity, 132u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stage.pOutput) % 16, 0u);
    // The output pointer is the allocation moved up to the next multiple of 16, by 15 bytes at
    // most. The two may differ, so only pOutputAllocation may be passed to delete[].
    EXPECT_GE(stage.pOutput, stage.pOutputAllocation);
    EXPECT_LT(stage.pOutput, stage.pOutputAllocation + 16);
    BYTE* before = stage.pOutputAllocation;
    ASSERT_TRUE(CImageProcess::ResizeStageBuffer(&stage, 100));
    EXPECT_EQ(stage.pOutputAllocation, before);
    // The slack counts as part of the need: 101 asks for 133 and so grows the buffer, although 101
    // bytes alone would fit into 132.
    ASSERT_TRUE(CImageProcess::ResizeStageBuffer(&stage, 101));
    EXPECT_EQ(stage.dwOutputCapacity, 133u);
    // A size the record cannot describe fails as exhausted memory.
    EXPECT_FALSE(CImageProcess::ResizeStageBuffer(&stage, 0xFFFFFFF0ull));
    // With the slack, 0xFFFFFFF0 becomes 0x100000010, which no longer fits a DWORD. The function
    // is called without a chain, so the error is left in the stage record.
    EXPECT_EQ(stage.lError, kMemoryError);
    delete[] stage.pOutputAllocation;
}

TEST(ImageProcess, ProcessNeedsOutputPointers) {
    CImageProcess chain;
    // A chain without stages would otherwise accept this input, so the refusal below is due to the
    // null output pointers alone.
    ASSERT_TRUE(chain.Initialize(0, nullptr));
    const BYTE in[1] = {0};
    EXPECT_FALSE(chain.Process(in, 1, nullptr, nullptr));
}

}  // namespace
