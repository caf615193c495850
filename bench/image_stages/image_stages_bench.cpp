// Every line-image stage over the lines of a 300 dpi A4 colour page
// (2480 x 3508 pixels), pushed through in blocks of 64 lines as the
// image-processing thread does, against memcpy of the same bytes in the
// same blocks: per block the larger of the stage's input and output. The
// ratio (memcpy time / stage time, both measured in the same iterations) is
// printed at the end; 1.0 would be as fast as copying. Run with
// --benchmark_repetitions=N to base the ratios on medians.
//
// Stages whose inner loop has a Highway kernel run once with the portable
// loop ("plain") and once on each instruction set compiled and present
// here, so that every machine shows its own figures side by side.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/vector/vector_path.h"

namespace {

constexpr DWORD kWidth = 2480;
constexpr DWORD kHeight = 3508;
constexpr DWORD kBlockLines = 64;

using Bytes = std::vector<BYTE>;

// Input page of the given bytes per line, filled with varied values.
Bytes MakePage(uint64_t lineBytes, uint64_t lines) {
    Bytes page(lineBytes * lines);
    uint32_t x = 12345;
    for (BYTE& b : page) {
        x = x * 1103515245u + 12345u;
        b = static_cast<BYTE>(x >> 16);
    }
    return page;
}

struct StageCase {
    std::string name;
    DWORD id;
    std::shared_ptr<void> block;  // parameter block
    uint64_t lineBytes;           // input bytes of one line (or line unit)
    uint64_t lines;               // units in the page
    std::string group;            // target class for the report
    bool bHighway = false;        // run plain and on each instruction set
};

// Thresholding, gamma, grey and bilinear scaling.
bool HasLineKernel(DWORD id) {
    return id == KS_STAGE_C24_TO_G8 || id == KS_STAGE_C24_TO_G16 || id == KS_STAGE_G8_TO_LINEART ||
           id == KS_STAGE_G8_TO_HALFTONE || id == KS_STAGE_SW_GAMMA || id == KS_STAGE_BILINEAR_SCALE;
}

// The stages whose inner loop has a Highway kernel.
bool HasHighwayKernel(DWORD id) {
    return id == KS_STAGE_G8_TO_ERROR_DIFFUSION || id == KS_STAGE_BACKGROUND_COLOR_UNPACK ||
           id == KS_STAGE_KH20_COLOR_PACK || id == KS_STAGE_Q9YCC_TO_C24 || id == KS_STAGE_TOLVA_YCC422_TO_C24 ||
           id == KS_STAGE_HORIZONTAL_MIRROR || id == KS_STAGE_C24_TO_Q9YCC || id == KS_STAGE_TOLVA_CIS_PACK ||
           id == KS_STAGE_KH10_RGB_CIS_PACK || HasLineKernel(id);
}

// How a run chooses its path: as at run time, the portable loop, or one
// instruction set.
struct PathChoice {
    std::string label;  // empty: as chosen at run time
    bool bPlain = false;
    int64_t target = 0;
};

// Holds a path choice for its lifetime.
class PathScope {
public:
    explicit PathScope(const PathChoice& c) {
        ForceImagePortablePath(c.bPlain);
        hwy::SetSupportedTargetsForTest(c.target);
    }
    ~PathScope() {
        ForceImagePortablePath(false);
        hwy::SetSupportedTargetsForTest(0);
    }
};

std::vector<PathChoice> ChoicesFor(const StageCase& spec) {
    if (!spec.bHighway) {
        return {PathChoice{}};
    }
    std::vector<PathChoice> choices{{"plain", true, 0}};
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Without vectors the stages keep their portable loops.
        const bool oneLane = (target & (HWY_SCALAR | HWY_EMU128)) != 0;
        const std::string name = hwy::TargetName(target);
        choices.push_back({name + (oneLane ? " (plain)" : ""), false, target});
    }
    return choices;
}

template <class T>
std::shared_ptr<void> Block(const T& value) {
    return std::make_shared<T>(value);
}

CImageProcess_Parameter_Scale Scale(DWORD srcW, DWORD srcL, DWORD dstW, DWORD dstL, DWORD bpp) {
    CImageProcess_Parameter_Scale p{};
    p.dwSrcWidth = srcW;
    p.dwSrcLength = srcL;
    p.dwDestWidth = dstW;
    p.dwDestLength = dstL;
    p.dwBitsPerPixel = bpp;
    return p;
}

std::vector<StageCase> Cases() {
    const uint64_t colour = 3ull * kWidth;
    const uint64_t grey = kWidth;
    std::vector<StageCase> s;
    CImageProcess_Parameter_ColorToGray toGrey{kWidth, 0.212671, 0.71516, 0.072169, 0};
    s.push_back({"C24ToG8", KS_STAGE_C24_TO_G8, Block(toGrey), colour, kHeight, "byte"});
    s.push_back({"C24ToG16", KS_STAGE_C24_TO_G16, Block(toGrey), colour, kHeight, "byte"});
    CImageProcess_Parameter_ColorToGray green{kWidth, 0.212671, 0.71516, 0.072169, 2};
    s.push_back({"C24ToG8 green", KS_STAGE_C24_TO_G8, Block(green), colour, kHeight, "byte"});
    s.push_back({"C24ToC48", KS_STAGE_C24_TO_C48, Block(CImageProcess_Parameter_Pixel{kWidth}), colour, kHeight, "byte"});
    s.push_back({"G8ToG16", KS_STAGE_G8_TO_G16, Block(CImageProcess_Parameter_Pixel{kWidth}), grey, kHeight, "byte"});
    CImageProcess_Parameter_G8ToLineart lineart{kWidth, 128};
    s.push_back({"G8ToLineart", KS_STAGE_G8_TO_LINEART, Block(lineart), grey, kHeight, "byte"});
    CImageProcess_Parameter_G8ToHalftone halftone{};
    halftone.Pixel = kWidth;
    halftone.bTableIndex = 2;
    s.push_back({"G8ToHalftone", KS_STAGE_G8_TO_HALFTONE, Block(halftone), grey, kHeight, "byte"});
    s.push_back({"G8ToErrorDiffusion", KS_STAGE_G8_TO_ERROR_DIFFUSION, Block(CImageProcess_Parameter_Pixel{kWidth}),
                 grey, kHeight, "diffusion"});
    CImageProcess_Parameter_YCCToC24 ycc{};
    ycc.Pixel = kWidth;
    ycc.fYCCRPart = 0.299;
    ycc.fYCCGPart = 0.587;
    ycc.fYCCBPart = 0.114;
    s.push_back({"Q9YCCToC24", KS_STAGE_Q9YCC_TO_C24, Block(ycc), 3ull * kWidth, kHeight / 2, "byte"});
    CImageProcess_Parameter_C24ToQ9YCC toYcc{kWidth, 0.299, 0.587, 0.114};
    s.push_back({"C24ToQ9YCC", KS_STAGE_C24_TO_Q9YCC, Block(toYcc), 2 * colour, kHeight / 2, "byte"});
    s.push_back({"TolvaYCC422ToC24", KS_STAGE_TOLVA_YCC422_TO_C24, Block(ycc), 4ull * kWidth, kHeight / 2, "byte"});
    CImageProcess_Parameter_TolvaYCC422ToTrueGray trueGrey{};
    trueGrey.Pixel = kWidth;
    s.push_back({"TolvaYCC422ToTrueGray", KS_STAGE_TOLVA_YCC422_TO_TRUE_GRAY, Block(trueGrey), 4ull * kWidth,
                 kHeight / 2, "byte"});
    s.push_back({"KH20ColorPack", KS_STAGE_KH20_COLOR_PACK, Block(CImageProcess_Parameter_Pixel{kWidth}), colour,
                 kHeight, "byte"});
    s.push_back({"BackgroundColorUnpack", KS_STAGE_BACKGROUND_COLOR_UNPACK,
                 Block(CImageProcess_Parameter_Pixel{kWidth}), colour, kHeight, "byte"});
    CImageProcess_Parameter_SWGamma gamma{};
    gamma.dwChannels = 3;
    gamma.dwPixels = kWidth;
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            gamma.bGammaTable[c][v] = static_cast<BYTE>(255 - v);
        }
    }
    s.push_back({"SWGamma", KS_STAGE_SW_GAMMA, Block(gamma), colour, kHeight, "byte"});
    CImageProcess_Parameter_SWGamma greyGamma = gamma;
    greyGamma.dwChannels = 1;
    s.push_back({"SWGamma G8", KS_STAGE_SW_GAMMA, Block(greyGamma), grey, kHeight, "byte"});
    s.push_back({"BiLinearScale 300->200", KS_STAGE_BILINEAR_SCALE,
                 Block(Scale(kWidth, kHeight, kWidth * 2 / 3, kHeight * 2 / 3, 24)), colour, kHeight, "scale"});
    s.push_back({"BiLinearScale 300->600", KS_STAGE_BILINEAR_SCALE,
                 Block(Scale(kWidth, kHeight, kWidth * 2, kHeight * 2, 24)), colour, kHeight, "scale"});
    s.push_back({"NearestScale 300->200", KS_STAGE_NEAREST_SCALE,
                 Block(Scale(kWidth, kHeight, kWidth * 2 / 3, kHeight * 2 / 3, 24)), colour, kHeight, "scale"});
    s.push_back({"HighQualityScaleUp 300->600", KS_STAGE_HIGH_QUALITY_SCALE_UP,
                 Block(Scale(kWidth, kHeight, kWidth * 2, kHeight * 2, 24)), colour, kHeight, "scale"});
    CImageProcess_Parameter_CutImage cut{1, 0, kWidth, 40, 40, 0};
    s.push_back({"CutImage", KS_STAGE_CUT_IMAGE, Block(cut), colour, kHeight, "byte"});
    CImageProcess_Parameter_LineDifference difference{kWidth, {0, 2, 4}};
    s.push_back({"LineDifference", KS_STAGE_LINE_DIFFERENCE, Block(difference), colour, kHeight, "byte"});
    CImageProcess_Parameter_TolvaCisPack tolva{};
    tolva.dwResolution = 300;
    tolva.dwPixelSize = 3;
    tolva.dwPixels = 3 * 860;
    s.push_back({"TolvaCisPack", KS_STAGE_TOLVA_CIS_PACK, Block(tolva), 3ull * 3 * 860, kHeight, "byte"});
    CImageProcess_Parameter_KH10RgbCisPack kh10{};
    kh10.dwPixelsPerSection = kWidth / 4;
    kh10.dwBytesPerPixel = 3;
    kh10.dwPixels = kWidth;
    kh10.blNotReorderSection = 1;
    kh10.blNotCutUnUsedPixels = 1;
    s.push_back({"KH10RgbCisPack", KS_STAGE_KH10_RGB_CIS_PACK, Block(kh10), colour, kHeight, "byte"});
    s.push_back({"HorizontalMirror C24", KS_STAGE_HORIZONTAL_MIRROR,
                 Block(CImageProcess_Parameter_HorizontalMirror{kWidth, 3}), colour, kHeight, "byte"});
    s.push_back({"HorizontalMirror G8", KS_STAGE_HORIZONTAL_MIRROR,
                 Block(CImageProcess_Parameter_HorizontalMirror{kWidth, 1}), grey, kHeight, "byte"});
    CImageProcess_Parameter_LeftRightPadding padding{static_cast<DWORD>(colour), 30, 30, 0xFF};
    s.push_back({"LeftRightPadding", KS_STAGE_LEFT_RIGHT_PADDING, Block(padding), colour, kHeight, "byte"});
    CImageProcess_Parameter_ModifyWidth width{static_cast<DWORD>(colour), static_cast<DWORD>(colour + 16), 0};
    s.push_back({"ModifyWidth", KS_STAGE_MODIFY_WIDTH, Block(width), colour, kHeight, "byte"});
    s.push_back({"NoProcessing", KS_STAGE_NO_PROCESSING, Block(CImageProcess_Parameter_Pixel{kWidth}), colour,
                 kHeight, "byte"});
    for (StageCase& c : s) {
        c.bHighway = HasHighwayKernel(c.id);
    }
    return s;
}

// Input pages, one of each size, made once.
const Bytes& PageFor(uint64_t bytes) {
    static std::map<uint64_t, Bytes> pages;
    auto it = pages.find(bytes);
    if (it == pages.end()) {
        it = pages.emplace(bytes, MakePage(bytes, 1)).first;
    }
    return it->second;
}

// Output bytes of every input block when the chain walks the page.
std::vector<uint64_t> OutputBlocks(CImageProcess& chain, const BYTE* page, uint64_t pageBytes, uint64_t blockBytes) {
    std::vector<uint64_t> sizes;
    chain.Reset();
    for (uint64_t at = 0; at < pageBytes; at += blockBytes) {
        const DWORD length = static_cast<DWORD>(std::min<uint64_t>(blockBytes, pageBytes - at));
        BYTE* out = nullptr;
        DWORD outLength = 0;
        if (!chain.Process(page + at, length, &out, &outLength)) {
            return {};
        }
        sizes.push_back(outLength);
    }
    return sizes;
}

// The memcpy baseline of one stage. It walks the stage's own input page in
// the same blocks, each block copying the larger of the stage's input and
// output bytes for it into a reused buffer, as the stage writes its reused
// output buffer. Where a stage writes more than it reads, the block's input
// is copied again for the rest: the baseline then reads the page's bytes
// from where the stage reads them and writes as many bytes as the stage,
// rather than reading a larger page that the stage never touches.
class CopyBaseline {
public:
    CopyBaseline(const BYTE* page, uint64_t inputBytes, uint64_t blockBytes, const std::vector<uint64_t>& outputBlocks)
        : m_page(page) {
        uint64_t largestBlock = 0;
        for (uint64_t at = 0, k = 0; at < inputBytes; at += blockBytes, ++k) {
            const uint64_t in = std::min<uint64_t>(blockBytes, inputBytes - at);
            const uint64_t copy = std::max<uint64_t>(in, outputBlocks[k]);
            m_blocks.push_back({in, copy});
            m_bytes += copy;
            largestBlock = std::max(largestBlock, copy);
        }
        // Aligned as the stages' output buffers are, with their slack.
        m_out.resize(largestBlock + 32 + 16);
        m_target = m_out.data() + (16 - reinterpret_cast<uintptr_t>(m_out.data()) % 16) % 16;
    }
    uint64_t CopiedBytes() const { return m_bytes; }
    void Run() {
        const BYTE* from = m_page;
        for (const Block& block : m_blocks) {
            for (uint64_t done = 0; done < block.copy; done += block.in) {
                std::memcpy(m_target + done, from, std::min(block.in, block.copy - done));
            }
            benchmark::DoNotOptimize(m_target);
            from += block.in;
        }
        benchmark::ClobberMemory();
    }

private:
    struct Block {
        uint64_t in;
        uint64_t copy;
    };
    const BYTE* m_page;
    std::vector<Block> m_blocks;
    uint64_t m_bytes = 0;
    Bytes m_out;
    BYTE* m_target = nullptr;
};

using Clock = std::chrono::steady_clock;

template <class Pass>
double Seconds(Pass pass) {
    const Clock::time_point start = Clock::now();
    pass();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The stage and its memcpy baseline in one benchmark: every iteration runs
// one pass of each over the page, their order alternating, so load swings
// and cache state reach both alike. The reported time is the stage's; the
// counters carry the baseline's time and the ratio of the two.
void RunStage(benchmark::State& state, const StageCase& spec, const PathChoice& path) {
    const PathScope scope(path);
    CImageProcess chain;
    CImageProcess_InitializeParameter entry{spec.id, spec.block.get()};
    if (!chain.Initialize(1, &entry)) {
        state.SkipWithError("Initialize failed");
        return;
    }
    const uint64_t inputBytes = spec.lineBytes * spec.lines;
    const uint64_t blockBytes = spec.lineBytes * kBlockLines;
    const Bytes& pageBytes = PageFor(inputBytes);
    const BYTE* page = pageBytes.data();
    const std::vector<uint64_t> outputBlocks = OutputBlocks(chain, page, inputBytes, blockBytes);
    if (outputBlocks.empty()) {
        state.SkipWithError("Process failed");
        return;
    }
    CopyBaseline baseline(page, inputBytes, blockBytes, outputBlocks);
    bool failed = false;
    auto stagePass = [&] {
        chain.Reset();
        for (uint64_t at = 0; at < inputBytes; at += blockBytes) {
            const DWORD length = static_cast<DWORD>(std::min<uint64_t>(blockBytes, inputBytes - at));
            BYTE* out = nullptr;
            DWORD outLength = 0;
            // A stage that fails returns at once and would look fast.
            failed = failed || !chain.Process(page + at, length, &out, &outLength);
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    };
    // One untimed pass of each grows the buffers and warms the caches.
    stagePass();
    baseline.Run();
    double stageTotal = 0;
    double copyTotal = 0;
    bool copyFirst = true;
    for (auto _ : state) {
        double stageTime;
        if (copyFirst) {
            copyTotal += Seconds([&] { baseline.Run(); });
            stageTime = Seconds(stagePass);
        } else {
            stageTime = Seconds(stagePass);
            copyTotal += Seconds([&] { baseline.Run(); });
        }
        copyFirst = !copyFirst;
        stageTotal += stageTime;
        state.SetIterationTime(stageTime);
    }
    if (failed) {
        state.SkipWithError("Process failed");
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["memcpy_ms"] = benchmark::Counter(copyTotal * 1e3 / iterations);
    state.counters["ratio"] = benchmark::Counter(stageTotal > 0 ? copyTotal / stageTotal : 0.0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(baseline.CopiedBytes()));
}

// Collects each stage's time and counters (the medians when the run is
// repeated) so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Result {
        double stageMs = 0;
        double copyMs = 0;
        double ratio = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if ((r.run_type == Run::RT_Iteration && m_medians.count(name) == 0) || median) {
                m_results[name] = {r.GetAdjustedRealTime(), Counter(r, "memcpy_ms"), Counter(r, "ratio")};
            }
            if (median) {
                m_medians[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    Result Of(const std::string& name) const {
        auto it = m_results.find(name);
        return it == m_results.end() ? Result{} : it->second;
    }

private:
    static double Counter(const Run& r, const std::string& key) {
        auto it = r.counters.find(key);
        return it == r.counters.end() ? 0.0 : it->second.value;
    }

    std::map<std::string, Result> m_results;
    std::map<std::string, bool> m_medians;
};

double TargetOf(const std::string& group) {
    return group == "byte" ? 0.25 : 0.05;
}

}  // namespace

int main(int argc, char** argv) {
    struct Run {
        std::string name;
        StageCase spec;
    };
    std::vector<Run> runs;
    for (const StageCase& spec : Cases()) {
        for (const PathChoice& path : ChoicesFor(spec)) {
            const std::string name = path.label.empty() ? spec.name : spec.name + " " + path.label;
            runs.push_back({name, spec});
            benchmark::RegisterBenchmark(name.c_str(),
                                         [spec, path](benchmark::State& st) { RunStage(st, spec, path); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-36s %10s %10s %8s %8s\n", "stage", "stage ms", "memcpy ms", "ratio", "target");
    for (const Run& run : runs) {
        const RatioReporter::Result r = reporter.Of(run.name);
        if (r.stageMs <= 0.0 || r.ratio <= 0.0) {
            continue;
        }
        const double target = TargetOf(run.spec.group);
        std::printf("%-36s %10.3f %10.3f %8.3f %8.2f%s\n", run.name.c_str(), r.stageMs, r.copyMs, r.ratio, target,
                    r.ratio < target ? "  below target" : "");
    }
    benchmark::Shutdown();
    return 0;
}
