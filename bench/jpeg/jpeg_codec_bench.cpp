// Throughput of the own baseline codec against libjpeg-turbo on an A4 page
// at 300 dpi (2480 x 3508): colour with 1x1 and 2x2 sampling, and grey.
//
// Decoders: the same stream, each decoder writing into a page buffer the
// benchmark allocated once (neither allocates nor clears a page an
// iteration). libjpeg-turbo runs twice: with its defaults (the accurate
// inverse transform, smoothing chroma upsampling) and with the own
// decoder's method (the fast integer transform, upsampling by replication).
//
// Encoders: the same quality and sampling, which do not give the same
// files: the output size and PSNR of each side are printed beside the
// speed, and libjpeg-turbo runs again at the quality whose PSNR equals the
// own encoder's.
//
// Before the runs the set-up is checked, and the benchmark fails when it
// does not hold: the own decoder and libjpeg-turbo with the matching method
// give the same pixels (within a level or two), and the quality found for
// equal PSNR is the nearest: the own encoder's PSNR lies between those of
// libjpeg-turbo at it and the quality next to it.
//
// Ratios (own / libjpeg-turbo throughput) and the peak memory of an own
// decode are printed at the end; then the own codec with its portable loops
// and on each compiled instruction set.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The own encoder's JPEG of a page, in the library's memory
// (jpgFreeCallerMemory).
void* ownEncodeOnce(const PageCase& c, unsigned long* size) {
    const Image& img = page(c.channels);
    void* out = nullptr;
    long status = 0;
    jpgEncoder(img.pixels.data(), &out, 0, c.qualityByte, c.channels * 8, c.channels == 1 ? 0 : 1, img.width,
               img.height, img.bytesPerLine(), 300, 300, size, &status);
    return out;
}

// ---- What each side's output is ----
std::vector<uint8_t> ownEncode(const PageCase& c) {
    unsigned long size = 0;
    void* out = ownEncodeOnce(c, &size);
    std::vector<uint8_t> jpeg;
    if (out != nullptr) jpeg.assign(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + size);
    jpgFreeCallerMemory(out);
    return jpeg;
}

struct Output {
    size_t bytes = 0;
    double psnr = 0;  // decoded by libjpeg-turbo with its defaults
};

Output outputOf(const PageCase& c, const std::vector<uint8_t>& jpeg) {
    Image decoded;
    Output o;
    o.bytes = jpeg.size();
    if (!jpeg.empty() && jpgtest::refDecode(jpeg, &decoded)) o.psnr = jpgtest::psnr(page(c.channels), decoded);
    return o;
}

// Per page: the own encoder's output, libjpeg-turbo's at the same quality,
// and the libjpeg-turbo quality whose PSNR comes nearest the own encoder's
// with its output; bracketed: the own PSNR lies between those of that
// quality's neighbours (PSNR moves in steps of a quality).
struct EncoderFacts {
    Output own, turbo, equal;
    int equalQuality = 0;
    bool bracketed = false;
};

std::map<std::string, EncoderFacts>& encoderFacts() {
    static std::map<std::string, EncoderFacts> f;
    return f;
}

EncoderFacts findEncoderFacts(const PageCase& c) {
    EncoderFacts f;
    f.own = outputOf(c, ownEncode(c));
    f.turbo = outputOf(c, turboStream(c));
    // PSNR grows with the quality: the nearest by bisection, then the
    // better of the two neighbours.
    int lo = 1, hi = 100;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (outputOf(c, jpgtest::refEncode(page(c.channels), mid, c.h, c.v)).psnr < f.own.psnr) lo = mid;
        else hi = mid;
    }
    const Output low = outputOf(c, jpgtest::refEncode(page(c.channels), lo, c.h, c.v));
    const Output high = outputOf(c, jpgtest::refEncode(page(c.channels), hi, c.h, c.v));
    const bool takeLow = f.own.psnr - low.psnr < high.psnr - f.own.psnr;
    f.equalQuality = takeLow ? lo : hi;
    f.equal = takeLow ? low : high;
    f.bracketed = low.psnr <= f.own.psnr && f.own.psnr <= high.psnr;
    return f;
}

// ---- A page buffer for the decoders ----
// Allocated once per page with the own decoder's line length, which both
// decoders then write into.
struct DecodeTarget {
    std::vector<uint8_t> pixels;
    long bytesPerLine = 0;
};

DecodeTarget& decodeTarget(const PageCase& c) {
    static std::map<std::string, DecodeTarget> targets;
    DecodeTarget& t = targets[c.name];
    if (t.pixels.empty()) {
        const Image& img = page(c.channels);
        t.bytesPerLine = img.bytesPerLine();
        t.pixels.assign(static_cast<size_t>(t.bytesPerLine) * img.height, 0);
    }
    return t;
}

// One whole-page decode with the own decoder into the target; false when
// the decoder reports an error or a geometry other than the page's.
bool ownDecodeInto(const std::vector<uint8_t>& jpeg, DecodeTarget& t) {
    BYTE id = 0;
    void* out = t.pixels.data();
    long bits, w, h, bpl, xr, yr, status;
    const long msg = jpgDecoder(&id, jpeg.data(), &out, jpeg.size(), 0, 0, 0, &bits, &w, &h, &bpl, &xr, &yr, &status);
    benchmark::DoNotOptimize(out);
    return msg == 0 && out == t.pixels.data() && bpl == t.bytesPerLine &&
           static_cast<size_t>(bpl) * static_cast<size_t>(h) == t.pixels.size();
}

bool turboDecodeInto(const std::vector<uint8_t>& jpeg, DecodeTarget& t, jpgtest::RefDecodeMethod method) {
    return jpgtest::refDecodeInto(jpeg, t.pixels.data(), t.pixels.size(), t.bytesPerLine, method);
}

void setBytes(benchmark::State& st, const Image& img) {
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(img.pixels.size()));
}

void OwnEncode(benchmark::State& st, PageCase c) {
    const Image& img = page(c.channels);
    for (auto _ : st) {
        unsigned long size = 0;
        void* out = ownEncodeOnce(c, &size);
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

// libjpeg-turbo at the same quality byte's quality, or (equalPsnr) at the
// quality whose PSNR is the own encoder's.
void TurboEncode(benchmark::State& st, PageCase c, bool equalPsnr) {
    const Image& img = page(c.channels);
    const int quality = equalPsnr ? encoderFacts()[c.name].equalQuality : kQuality;
    for (auto _ : st) benchmark::DoNotOptimize(jpgtest::refEncode(img, quality, c.h, c.v).size());
    setBytes(st, img);
}

void OwnDecode(benchmark::State& st, PageCase c) {
    const std::vector<uint8_t>& jpeg = turboStream(c);
    DecodeTarget& t = decodeTarget(c);
    for (auto _ : st) benchmark::DoNotOptimize(ownDecodeInto(jpeg, t));
    setBytes(st, page(c.channels));
}

void TurboDecode(benchmark::State& st, PageCase c, jpgtest::RefDecodeMethod method) {
    const std::vector<uint8_t>& jpeg = turboStream(c);
    DecodeTarget& t = decodeTarget(c);
    for (auto _ : st) benchmark::DoNotOptimize(turboDecodeInto(jpeg, t, method));
    setBytes(st, page(c.channels));
}

// ---- The own decoder on each path ----
// The own decoder once with its portable loops ("plain") and once on each
// instruction set Highway compiled and this processor has. Each iteration
// decodes the page with the own decoder and then with libjpeg-turbo (the
// matching method, then its defaults), so that the ratios compare them
// under the same load of the machine; the benchmark's time is the own
// decoder's.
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

// Own, libjpeg-turbo matching and libjpeg-turbo default seconds of every
// path, over all repetitions.
struct PairedSeconds {
    double own = 0, matching = 0, defaults = 0;
};
std::map<std::string, PairedSeconds>& pairedSeconds() {
    static std::map<std::string, PairedSeconds> s;
    return s;
}

std::string pathName(const PageCase& c, const DecoderPath& p) {
    return std::string("OwnDecodePath/") + c.name + "/" + p.label;
}

void OwnDecodeOn(benchmark::State& st, PageCase c, DecoderPath path) {
    using Clock = std::chrono::steady_clock;
    const std::vector<uint8_t>& jpeg = turboStream(c);
    DecodeTarget& t = decodeTarget(c);
    PairedSeconds& sums = pairedSeconds()[pathName(c, path)];
    auto since = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    for (auto _ : st) {
        ForceJpegPortablePath(path.plain);
        hwy::SetSupportedTargetsForTest(path.target);
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(ownDecodeInto(jpeg, t));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(turboDecodeInto(jpeg, t, jpgtest::RefDecodeMethod::FastPlain));
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(turboDecodeInto(jpeg, t, jpgtest::RefDecodeMethod::Defaults));
        const auto t3 = Clock::now();
        sums.own += since(t0, t1);
        sums.matching += since(t1, t2);
        sums.defaults += since(t2, t3);
        st.SetIterationTime(since(t0, t1));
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
    std::printf("\nOwn decoder on each path relative to libjpeg-turbo (decoded in turn; "
                "its matching method / its defaults):\n");
    for (const PageCase& c : kPages) {
        std::printf("  %-8s", c.name);
        for (const DecoderPath& p : decoderPaths()) {
            const PairedSeconds& sums = pairedSeconds()[pathName(c, p)];
            if (sums.own > 0)
                std::printf("  %s %.2f / %.2f", p.label.c_str(), sums.matching / sums.own, sums.defaults / sums.own);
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
// ---- The set-up's checks ----
// Pixels the own decoder and libjpeg-turbo with the matching method may
// differ by: both use the fast integer transform and replicate chroma, but
// round the colour conversion each its own way.
constexpr int kMatchingLevels = 2;

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return a.size() == b.size() ? most : 256;
}

// Prints what each comparison sets side by side; false when a comparison
// would not be like for like.
bool checkSetUp() {
    bool fair = true;
    std::printf("Set-up (own decoder against libjpeg-turbo, largest difference in levels; encoders' output):\n");
    for (const PageCase& c : kPages) {
        const std::vector<uint8_t>& jpeg = turboStream(c);
        DecodeTarget& t = decodeTarget(c);
        if (!ownDecodeInto(jpeg, t)) {
            std::printf("  %-8s the own decoder did not fill the benchmark's page buffer\n", c.name);
            fair = false;
            continue;
        }
        const std::vector<uint8_t> own = t.pixels;
        int differences[2] = {256, 256};
        const jpgtest::RefDecodeMethod methods[2] = {jpgtest::RefDecodeMethod::FastPlain,
                                                     jpgtest::RefDecodeMethod::Defaults};
        for (int m = 0; m < 2; ++m)
            if (turboDecodeInto(jpeg, t, methods[m])) differences[m] = largestDifference(own, t.pixels);
        const EncoderFacts f = findEncoderFacts(c);
        encoderFacts()[c.name] = f;
        std::printf("  %-8s decoder: matching method %d, defaults %d\n", c.name, differences[0], differences[1]);
        std::printf("  %-8s encoder at quality %d: own %zu bytes %.2f dB, libjpeg-turbo %zu bytes %.2f dB; "
                    "libjpeg-turbo at equal PSNR (quality %d) %zu bytes %.2f dB\n",
                    c.name, kQuality, f.own.bytes, f.own.psnr, f.turbo.bytes, f.turbo.psnr, f.equalQuality,
                    f.equal.bytes, f.equal.psnr);
        if (differences[0] > kMatchingLevels) {
            std::printf("  %-8s libjpeg-turbo's matching method is not the own decoder's\n", c.name);
            fair = false;
        }
        if (f.own.psnr <= 0 || !f.bracketed) {
            std::printf("  %-8s no libjpeg-turbo quality gives the own encoder's PSNR\n", c.name);
            fair = false;
        }
    }
    return fair;
}
}  // namespace

int main(int argc, char** argv) {
    jpgDoRunLibJPEG(1);  // the facade's own codec only
    benchmark::Initialize(&argc, argv);
    if (!checkSetUp()) {
        std::printf("the comparison is not like for like: no figures\n");
        return 1;
    }
    using jpgtest::RefDecodeMethod;
    for (const PageCase& c : kPages) {
        const std::string page = std::string("/") + c.name;
        benchmark::RegisterBenchmark(("OwnEncode" + page).c_str(), OwnEncode, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TurboEncode" + page).c_str(), TurboEncode, c, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TurboEncodeEqualPsnr" + page).c_str(), TurboEncode, c, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("OwnDecode" + page).c_str(), OwnDecode, c)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TurboDecode" + page).c_str(), TurboDecode, c, RefDecodeMethod::Defaults)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TurboDecodeMatching" + page).c_str(), TurboDecode, c,
                                     RefDecodeMethod::FastPlain)
            ->Unit(benchmark::kMillisecond);
    }
    const std::vector<EncoderPath> paths = encoderPaths();
    for (const PageCase& c : kPages)
        for (const EncoderPath& path : paths)
            benchmark::RegisterBenchmark((std::string("OwnEncodePath/") + c.name + "/" + path.name).c_str(),
                                         OwnEncodeOnPath, c, path.target)
                ->Unit(benchmark::kMillisecond);
    registerDecoderPaths();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThroughput of the own codec relative to libjpeg-turbo (1.0 = equal); encoder at the same "
                "quality / at equal PSNR, decoder against the matching method / the defaults:\n");
    for (const PageCase& c : kPages) {
        auto ratio = [&](const char* own, const char* turbo) {
            const double o = reporter.seconds[std::string(own) + "/" + c.name];
            const double t = reporter.seconds[std::string(turbo) + "/" + c.name];
            return o > 0 ? t / o : 0.0;
        };
        const EncoderFacts& f = encoderFacts()[c.name];
        std::printf("  %-8s encoder %.2f / %.2f   decoder %.2f / %.2f   decode peak memory %.2f x image\n", c.name,
                    ratio("OwnEncode", "TurboEncode"), ratio("OwnEncode", "TurboEncodeEqualPsnr"),
                    ratio("OwnDecode", "TurboDecodeMatching"), ratio("OwnDecode", "TurboDecode"),
                    decodePeakRatio(c));
        std::printf("  %-8s output: own %.2f of libjpeg-turbo's size at the same quality, %+.2f dB; "
                    "libjpeg-turbo at equal PSNR %.2f of the own size\n",
                    c.name, double(f.own.bytes) / double(f.turbo.bytes), f.own.psnr - f.turbo.psnr,
                    double(f.equal.bytes) / double(f.own.bytes));
    }
    // The encoder's code paths side by side, each against libjpeg-turbo at
    // the same quality.
    std::printf("\nOwn encoder by code path relative to libjpeg-turbo at the same quality (1.0 = equal):\n  %-8s", "page");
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
