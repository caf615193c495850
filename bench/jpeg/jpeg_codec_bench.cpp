// Throughput of the own baseline codec against libjpeg-turbo on an A4 page
// at 300 dpi (2480 x 3508): colour with 1x1 and 2x2 sampling, and grey. The
// same stream is decoded by both decoders; both encoders work at the same
// quality with the same sampling. Ratios (own / libjpeg-turbo throughput)
// and the peak memory of an own decode are printed at the end; then the own
// decoder with its portable loops and on each compiled instruction set.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "codec/codec_vector_path.h"
#include "facade/facade.h"
#include "runtime/debug_log.h"
#include "runtime/jpg_result.h"
#include "runtime/memory.h"
#include "test_images.h"

namespace {
using jpgtest::Image;

struct PageCase {
    const char* name;
    int channels;
    int qualityByte;  // level 10, sampling index in bits 4..6
    int h, v;
};
const PageCase kPages[] = {{"rgb_1x1", 3, 0x1A, 1, 1}, {"rgb_2x2", 3, 0x3A, 2, 2}, {"grey", 1, 0x0A, 1, 1}};
constexpr int kWidth = 2480, kHeight = 3508;
constexpr int kQuality = 10 * 78 / 15 + 20;

const Image& page(int channels) {
    static const Image rgb = jpgtest::documentPage(kWidth, kHeight, 3, 11);
    static const Image grey = jpgtest::documentPage(kWidth, kHeight, 1, 11);
    return channels == 3 ? rgb : grey;
}

const std::vector<uint8_t>& turboStream(const PageCase& c) {
    static std::map<std::string, std::vector<uint8_t>> cache;
    auto& s = cache[c.name];
    if (s.empty()) s = jpgtest::refEncode(page(c.channels), kQuality, c.h, c.v);
    return s;
}

void setBytes(benchmark::State& st, const Image& img) {
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(img.pixels.size()));
}

void OwnEncode(benchmark::State& st, PageCase c) {
    const Image& img = page(c.channels);
    for (auto _ : st) {
        void* out = nullptr;
        unsigned long size = 0;
        long status = 0;
        jpgEncoder(img.pixels.data(), &out, 0, c.qualityByte, c.channels * 8, c.channels == 1 ? 0 : 1,
                   img.width, img.height, img.bytesPerLine(), 300, 300, &size, &status);
        benchmark::DoNotOptimize(size);
        jpgFreeCallerMemory(out);
    }
    setBytes(st, img);
}

// The own encoder on one code path: the portable loops, or the vector
// kernels on one instruction set (target 0: the portable loops).
struct EncoderPath {
    std::string name;
    int64_t target;
};

std::vector<EncoderPath> encoderPaths() {
    std::vector<EncoderPath> paths{{"plain", 0}};
    for (int64_t target : hwy::SupportedAndGeneratedTargets())
        if ((target & (HWY_SCALAR | HWY_EMU128)) == 0) paths.push_back({hwy::TargetName(target), target});
    return paths;
}

void OwnEncodeOnPath(benchmark::State& st, PageCase c, int64_t target) {
    if (target == 0) ForceJpegPortablePath(true);
    else hwy::SetSupportedTargetsForTest(target);
    OwnEncode(st, c);
    ForceJpegPortablePath(false);
    hwy::SetSupportedTargetsForTest(0);
}

void TurboEncode(benchmark::State& st, PageCase c) {
    const Image& img = page(c.channels);
    for (auto _ : st) benchmark::DoNotOptimize(jpgtest::refEncode(img, kQuality, c.h, c.v).size());
    setBytes(st, img);
}

// One whole-page decode with the own decoder.
void ownDecodeOnce(const std::vector<uint8_t>& jpeg) {
    BYTE id = 0;
    void* out = nullptr;
    long bits, w, h, bpl, xr, yr, status;
    jpgDecoder(&id, jpeg.data(), &out, jpeg.size(), 0, 0, 0, &bits, &w, &h, &bpl, &xr, &yr, &status);
    benchmark::DoNotOptimize(out);
    jpgFreeCallerMemory(out);
}

void OwnDecode(benchmark::State& st, PageCase c) {
    const std::vector<uint8_t>& jpeg = turboStream(c);
    for (auto _ : st) ownDecodeOnce(jpeg);
    setBytes(st, page(c.channels));
}

void TurboDecode(benchmark::State& st, PageCase c) {
    const std::vector<uint8_t>& jpeg = turboStream(c);
    Image out;
    for (auto _ : st) benchmark::DoNotOptimize(jpgtest::refDecode(jpeg, &out));
    setBytes(st, page(c.channels));
}

// ---- The own decoder on each path ----
// The own decoder once with its portable loops ("plain") and once on each
// instruction set Highway compiled and this processor has. Each iteration
// decodes the page with the own decoder and then with libjpeg-turbo, so
// that the ratio compares the two under the same load of the machine; the
// benchmark's time is the own decoder's.
struct DecoderPath {
    std::string label;
    bool plain;
    int64_t target;  // 0: as chosen at run time
};

std::vector<DecoderPath> decoderPaths() {
    std::vector<DecoderPath> paths{{"plain", true, 0}};
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Without vectors the decoder keeps its portable loops.
        const bool oneLane = (target & (HWY_SCALAR | HWY_EMU128)) != 0;
        paths.push_back({std::string(hwy::TargetName(target)) + (oneLane ? "(plain)" : ""), false, target});
    }
    return paths;
}

// Own and libjpeg-turbo seconds of every path, over all repetitions.
std::map<std::string, std::pair<double, double>>& pairedSeconds() {
    static std::map<std::string, std::pair<double, double>> s;
    return s;
}

std::string pathName(const PageCase& c, const DecoderPath& p) {
    return std::string("OwnDecodePath/") + c.name + "/" + p.label;
}

void OwnDecodeOn(benchmark::State& st, PageCase c, DecoderPath path) {
    using Clock = std::chrono::steady_clock;
    const std::vector<uint8_t>& jpeg = turboStream(c);
    Image ref;
    auto& sums = pairedSeconds()[pathName(c, path)];
    for (auto _ : st) {
        ForceJpegPortablePath(path.plain);
        hwy::SetSupportedTargetsForTest(path.target);
        const auto t0 = Clock::now();
        ownDecodeOnce(jpeg);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(jpgtest::refDecode(jpeg, &ref));
        const auto t2 = Clock::now();
        const double own = std::chrono::duration<double>(t1 - t0).count();
        sums.first += own;
        sums.second += std::chrono::duration<double>(t2 - t1).count();
        st.SetIterationTime(own);
    }
    ForceJpegPortablePath(false);
    hwy::SetSupportedTargetsForTest(0);
    setBytes(st, page(c.channels));
}

void registerDecoderPaths() {
    for (const PageCase& c : kPages)
        for (const DecoderPath& p : decoderPaths())
            benchmark::RegisterBenchmark(pathName(c, p).c_str(), OwnDecodeOn, c, p)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
}

void printDecoderPaths() {
    std::printf("\nOwn decoder on each path relative to libjpeg-turbo (decoded in turn):\n");
    for (const PageCase& c : kPages) {
        std::printf("  %-8s", c.name);
        for (const DecoderPath& p : decoderPaths()) {
            const auto& sums = pairedSeconds()[pathName(c, p)];
            if (sums.first > 0) std::printf("  %s %.2f", p.label.c_str(), sums.second / sums.first);
        }
        std::printf("\n");
    }
}

// Collects the real time of every run to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for a benchmark.
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Peak bytes the library holds during one whole-page own decode.
double decodePeakRatio(const PageCase& c) {
    const std::vector<uint8_t>& jpeg = turboStream(c);
    jpg::setLogLevel(jpg::kLevelAccounting);  // accounting only: no messages
    MemoryUsage_Reset();
    BYTE id = 0;
    void* out = nullptr;
    long bits, w, h, bpl, xr, yr, status;
    jpgDecoder(&id, jpeg.data(), &out, jpeg.size(), 0, 0, 0, &bits, &w, &h, &bpl, &xr, &yr, &status);
    const double peak = MemoryUsage_Max();
    jpgFreeCallerMemory(out);
    MemoryUsage_Reset();
    jpg::setLogLevel(0);
    return peak / static_cast<double>(page(c.channels).pixels.size());
}
}  // namespace

int main(int argc, char** argv) {
    jpgDoRunLibJPEG(1);  // the facade's own codec only
    for (const PageCase& c : kPages) {
        benchmark::RegisterBenchmark((std::string("OwnEncode/") + c.name).c_str(), OwnEncode, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("TurboEncode/") + c.name).c_str(), TurboEncode, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("OwnDecode/") + c.name).c_str(), OwnDecode, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("TurboDecode/") + c.name).c_str(), TurboDecode, c)->Unit(benchmark::kMillisecond);
    }
    const std::vector<EncoderPath> paths = encoderPaths();
    for (const PageCase& c : kPages)
        for (const EncoderPath& path : paths)
            benchmark::RegisterBenchmark((std::string("OwnEncodePath/") + c.name + "/" + path.name).c_str(),
                                         OwnEncodeOnPath, c, path.target)
                ->Unit(benchmark::kMillisecond);
    registerDecoderPaths();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThroughput of the own codec relative to libjpeg-turbo (1.0 = equal):\n");
    for (const PageCase& c : kPages) {
        auto ratio = [&](const char* own, const char* turbo) {
            const double o = reporter.seconds[std::string(own) + "/" + c.name];
            const double t = reporter.seconds[std::string(turbo) + "/" + c.name];
            return o > 0 ? t / o : 0.0;
        };
        std::printf("  %-8s encoder %.2f   decoder %.2f   decode peak memory %.2f x image\n", c.name,
                    ratio("OwnEncode", "TurboEncode"), ratio("OwnDecode", "TurboDecode"), decodePeakRatio(c));
    }
    // The encoder's code paths side by side, each against libjpeg-turbo.
    std::printf("\nOwn encoder by code path relative to libjpeg-turbo (1.0 = equal):\n  %-8s", "page");
    for (const EncoderPath& path : paths) std::printf(" %8s", path.name.c_str());
    std::printf("\n");
    for (const PageCase& c : kPages) {
        std::printf("  %-8s", c.name);
        const double turbo = reporter.seconds[std::string("TurboEncode/") + c.name];
        for (const EncoderPath& path : paths) {
            const double own = reporter.seconds[std::string("OwnEncodePath/") + c.name + "/" + path.name];
            std::printf(" %8.2f", own > 0 ? turbo / own : 0.0);
        }
        std::printf("\n");
    }
    printDecoderPaths();
    return 0;
}
