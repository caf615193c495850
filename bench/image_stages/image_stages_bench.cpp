// Every line-image stage over the lines of a 300 dpi A4 colour page
// (2480 x 3508 pixels), pushed through in blocks of 64 lines as the
// image-processing thread does, against memcpy of the same input bytes in
// the same blocks. The ratio (memcpy time / stage time) is printed at the
// end; 1.0 would be as fast as copying the input. Run with
// --benchmark_repetitions=N to base the ratios on medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/image_process.h"
#include "image/image_process_parameters.h"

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
};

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
    return s;
}

// Pages are shared between the stage and its memcpy baseline.
const Bytes& PageFor(uint64_t lineBytes, uint64_t lines) {
    static std::map<uint64_t, Bytes> pages;
    const uint64_t key = lineBytes * 1000003ull + lines;
    auto it = pages.find(key);
    if (it == pages.end()) {
        it = pages.emplace(key, MakePage(lineBytes, lines)).first;
    }
    return it->second;
}

void RunStage(benchmark::State& state, const StageCase& spec) {
    const Bytes& page = PageFor(spec.lineBytes, spec.lines);
    CImageProcess chain;
    CImageProcess_InitializeParameter entry{spec.id, spec.block.get()};
    if (!chain.Initialize(1, &entry)) {
        state.SkipWithError("Initialize failed");
        return;
    }
    const uint64_t blockBytes = spec.lineBytes * kBlockLines;
    for (auto _ : state) {
        chain.Reset();
        for (uint64_t at = 0; at < page.size(); at += blockBytes) {
            const DWORD length = static_cast<DWORD>(std::min<uint64_t>(blockBytes, page.size() - at));
            BYTE* out = nullptr;
            DWORD outLength = 0;
            // A stage that fails returns at once and would look fast.
            if (!chain.Process(page.data() + at, length, &out, &outLength)) {
                state.SkipWithError("Process failed");
                return;
            }
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

void RunMemcpy(benchmark::State& state, uint64_t lineBytes, uint64_t lines) {
    const Bytes& page = PageFor(lineBytes, lines);
    const uint64_t blockBytes = lineBytes * kBlockLines;
    Bytes out(blockBytes + 32);
    for (auto _ : state) {
        for (uint64_t at = 0; at < page.size(); at += blockBytes) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(blockBytes, page.size() - at));
            std::memcpy(out.data(), page.data() + at, length);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

// Each stage has its own baseline, run just before it, so that both see the
// same load on the machine and the same cache state.
std::string BaselineName(const StageCase& spec) {
    return "memcpy/" + std::to_string(spec.lineBytes) + "x" + std::to_string(spec.lines) + "/" + spec.name;
}

// Collects each benchmark's time per iteration (the median when the run is
// repeated) so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Iteration && m_medians.count(name) == 0) {
                m_times[name] = r.GetAdjustedRealTime();
            } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_times[name] = r.GetAdjustedRealTime();
                m_medians[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const {
        auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, bool> m_medians;
};

double TargetOf(const std::string& group) {
    return group == "byte" ? 0.25 : 0.05;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<StageCase> specs = Cases();
    for (const StageCase& spec : specs) {
        benchmark::RegisterBenchmark(BaselineName(spec).c_str(), [spec](benchmark::State& st) {
            RunMemcpy(st, spec.lineBytes, spec.lines);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(spec.name.c_str(), [spec](benchmark::State& st) { RunStage(st, spec); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-30s %10s %10s %8s %8s\n", "stage", "stage ms", "memcpy ms", "ratio", "target");
    for (const StageCase& spec : specs) {
        const double stage = reporter.Time(spec.name);
        const double copy = reporter.Time(BaselineName(spec));
        if (stage <= 0.0 || copy <= 0.0) {
            continue;
        }
        const double ratio = copy / stage;
        const double target = TargetOf(spec.group);
        std::printf("%-30s %10.3f %10.3f %8.3f %8.2f%s\n", spec.name.c_str(), stage, copy, ratio, target,
                    ratio < target ? "  below target" : "");
    }
    benchmark::Shutdown();
    return 0;
}
