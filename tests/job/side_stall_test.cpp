// Duplex device streams that send more of one side than that side's pipes
// hold while the page reader waits for the other side (as the device
// reader's fuzz target found them): every job ends, with the log line that
// says why, and leaves no thread behind. Each input is one whole run of
// the fuzz target's job; without the watch on the read pipes each of them
// waits for ever, which the watchdog turns into a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "../foundation/drvlog_fixture.h"
#include "watchdog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct StallCase {
    const char* name;
    const char* hex;  // the fuzz target's input
};

// The duplex mode is the first byte's low three bits: 7 (sides in streams
// of their own; device JPEG, the first with a cancel at the second block),
// 6 (end-of-file sides), 1 and 3 (sides split from one stream).
const StallCase kCases[] = {
    {"OwnStreamsJpegCancel",
     "171702de64232323d0590000646470202064000002646420647020646464640040206470206464702020647020647020646420647020"
     "6464"},
    {"OwnStreamsJpeg",
     "07010000000000009220722d7820722d787020007a000000928040000000000000920000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000080400000000200cccccc40"},
    {"EndOfFileSides",
     "060100000040000092800007000000010000918000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000004088004000001000"
     "0000f992804000000000000092804000a80000000000928040"},
    {"SplitSides",
     "0101000000cccccccccccccccccccccccccccccccccccccccccccc848484848484848484848484848484848484848484848484848484"
     "848484848484848484848484848484848484848484848484848484848484848484848484848484848484848484cccccccc000000922d"
     "2d2d2d2d2d2d2d2d2d8040000000000000928040000000002600928040000000000000928040"},
    {"SplitSidesLongRead",
     "03dda4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4"
     "a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4a4"
     "a4a4a4a4a4a4a4a4a4a4020010000063010040002d7862f00020f0ffdf6de5dffb4200"},
};

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16)));
    return out;
}

void PrintTo(const StallCase& c, std::ostream* os)
{
    *os << c.name;
}

class SideStall : public DrvLogFixture, public ::testing::WithParamInterface<StallCase> {};

TEST_P(SideStall, JobEndsAndSaysWhy)
{
    Configure(1, false);
    const std::vector<uint8_t> input = FromHex(GetParam().hex);
    {
        // Far beyond the few seconds of stand-still the watch allows per
        // job: only a job that never ends reaches it.
        Watchdog watchdog(240, GetParam().name);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    int stalls = 0;
    for (const std::string& line : OwnLines(Lines(ReadFile(LogPath()))))
        if (line.find("side's pipe is full: the job ends.") != std::string::npos)
            ++stalls;
    EXPECT_GE(stalls, 1) << "the job ended, but not by the watch on the sides";
}

INSTANTIATE_TEST_SUITE_P(DeviceStreams, SideStall, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

}  // namespace
