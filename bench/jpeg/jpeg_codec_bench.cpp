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
// Each case runs the own codec on one path (its portable loops, then each
// compiled instruction set) and, every iteration in turn, the libjpeg-turbo
// sides it is set against, on the same thread; each side's CPU time of the
// thread is summed, so that a busy machine weighs on both alike. The case's
// time is the own side's; its counters are the own speed relative to each
// libjpeg-turbo side (that side's CPU time over the own), and the ratios and
// the peak memory of an own decode are printed again at the end.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// ---- The own codec on each path ----
// The own codec once with its portable loops ("plain") and once on each
// vector instruction set Highway compiled and this processor has (without
// vectors the codec keeps its portable loops).
struct CodePath {
    std::string label;
    bool plain;
    int64_t target;
};

std::vector<CodePath> codePaths() {
    std::vector<CodePath> paths{{"plain", true, 0}};
    for (int64_t target : hwy::SupportedAndGeneratedTargets())
        if ((target & (HWY_SCALAR | HWY_EMU128)) == 0) paths.push_back({hwy::TargetName(target), false, target});
    return paths;
}

void selectPath(const CodePath& path) {
    ForceJpegPortablePath(path.plain);
    hwy::SetSupportedTargetsForTest(path.target);
}

void resetPath() {
    ForceJpegPortablePath(false);
    hwy::SetSupportedTargetsForTest(0);
}

// CPU seconds of the calling thread: what one side used, however many other
// processes share the machine (both codecs run on the calling thread).
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A libjpeg-turbo side timed against the own side; its counter is the own
// side's speed relative to it (its CPU time over the own side's).
struct Contender {
    const char* counter;
    std::function<void()> run;
};

// Every iteration runs the own side and then each contender in turn, so
// that all see the same load of the machine, and sums each one's CPU time;
// the benchmark's time is the own side's.
void runInTurn(benchmark::State& st, const std::function<void()>& own, const std::vector<Contender>& contenders) {
    double ownSeconds = 0;
    std::vector<double> seconds(contenders.size(), 0.0);
    for (auto _ : st) {
        const double start = threadCpuSeconds();
        own();
        const double ownEnd = threadCpuSeconds();
        ownSeconds += ownEnd - start;
        for (size_t i = 0; i < contenders.size(); ++i) {
            const double from = threadCpuSeconds();
            contenders[i].run();
            seconds[i] += threadCpuSeconds() - from;
        }
        st.SetIterationTime(ownEnd - start);
    }
    for (size_t i = 0; i < contenders.size(); ++i)
        st.counters[contenders[i].counter] = ownSeconds > 0 ? seconds[i] / ownSeconds : 0.0;
}

constexpr const char* kEncoderSameQuality = "vs_turbo";
constexpr const char* kEncoderEqualPsnr = "vs_turbo_equal_psnr";
constexpr const char* kDecoderMatching = "vs_matching";
constexpr const char* kDecoderDefaults = "vs_defaults";

// The own encoder against libjpeg-turbo at the same quality byte's quality
// and at the quality whose PSNR is the own encoder's.
void OwnEncodeOn(benchmark::State& st, PageCase c, CodePath path) {
    const Image& img = page(c.channels);
    const int equalQuality = encoderFacts()[c.name].equalQuality;
    selectPath(path);
    runInTurn(
        st,
        [&] {
            unsigned long size = 0;
            void* out = ownEncodeOnce(c, &size);
            benchmark::DoNotOptimize(size);
            jpgFreeCallerMemory(out);
        },
        {{kEncoderSameQuality, [&] { benchmark::DoNotOptimize(jpgtest::refEncode(img, kQuality, c.h, c.v).size()); }},
         {kEncoderEqualPsnr,
          [&] { benchmark::DoNotOptimize(jpgtest::refEncode(img, equalQuality, c.h, c.v).size()); }}});
    resetPath();
    setBytes(st, img);
}

// The own decoder against libjpeg-turbo with the matching method and with
// its defaults, all on the same stream into the same page buffer.
void OwnDecodeOn(benchmark::State& st, PageCase c, CodePath path) {
    const std::vector<uint8_t>& jpeg = turboStream(c);
    DecodeTarget& t = decodeTarget(c);
    auto turbo = [&](jpgtest::RefDecodeMethod method) {
        return [&jpeg, &t, method] { benchmark::DoNotOptimize(turboDecodeInto(jpeg, t, method)); };
    };
    selectPath(path);
    runInTurn(
        st, [&] { benchmark::DoNotOptimize(ownDecodeInto(jpeg, t)); },
        {{kDecoderMatching, turbo(jpgtest::RefDecodeMethod::FastPlain)},
         {kDecoderDefaults, turbo(jpgtest::RefDecodeMethod::Defaults)}});
    resetPath();
    setBytes(st, page(c.channels));
}

std::string caseName(const char* side, const PageCase& c, const CodePath& p) {
    return std::string(side) + "/" + c.name + "/" + p.label;
}

void registerPaths() {
    const std::vector<CodePath> paths = codePaths();
    for (const auto& [side, run] : {std::make_pair("OwnEncode", OwnEncodeOn), std::make_pair("OwnDecode", OwnDecodeOn)})
        for (const PageCase& c : kPages)
            for (const CodePath& p : paths)
                benchmark::RegisterBenchmark(caseName(side, c, p).c_str(), run, c, p)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime();
}

// Collects the ratio counters of every case; with repetitions the median
// stands for a case.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<std::string, double>> ratios;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            for (const auto& [name, counter] : r.counters) ratios[r.run_name.function_name][name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// One line a page: each path's two ratios of one side.
void printPaths(const RatioReporter& reporter, const char* side, const char* first, const char* second) {
    const std::vector<CodePath> paths = codePaths();
    for (const PageCase& c : kPages) {
        std::printf("  %-8s", c.name);
        for (const CodePath& p : paths) {
            const auto found = reporter.ratios.find(caseName(side, c, p));
            if (found == reporter.ratios.end()) continue;
            const auto ratio = [&](const char* counter) {
                const auto r = found->second.find(counter);
                return r == found->second.end() ? 0.0 : r->second;
            };
            std::printf("  %s %.2f / %.2f", p.label.c_str(), ratio(first), ratio(second));
        }
        std::printf("\n");
    }
}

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
    registerPaths();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nOwn codec on each path relative to libjpeg-turbo (1.0 = equal; CPU time, the sides run in turn "
                "each iteration):\nencoder at the same quality / at equal PSNR\n");
    printPaths(reporter, "OwnEncode", kEncoderSameQuality, kEncoderEqualPsnr);
    std::printf("decoder against the matching method / the defaults\n");
    printPaths(reporter, "OwnDecode", kDecoderMatching, kDecoderDefaults);
    std::printf("\n");
    for (const PageCase& c : kPages) {
        const EncoderFacts& f = encoderFacts()[c.name];
        std::printf("  %-8s output: own %.2f of libjpeg-turbo's size at the same quality, %+.2f dB; "
                    "libjpeg-turbo at equal PSNR %.2f of the own size; decode peak memory %.2f x image\n",
                    c.name, double(f.own.bytes) / double(f.turbo.bytes), f.own.psnr - f.turbo.psnr,
                    double(f.equal.bytes) / double(f.own.bytes), decodePeakRatio(c));
    }
    return 0;
}
