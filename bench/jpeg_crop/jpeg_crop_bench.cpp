// Raw packets of an A4 page at 300 dpi through JpegCrop as the encode thread
// hands them over, against libjpeg-turbo encoding the whole page in one
// call with the same quality and sampling. The ratio benchmark alternates
// the two and reports pipeline throughput / single-call throughput.
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "crop/crop_exports.h"
#include "ks_jpeg.h"
#include "libjpeg/libjpeg_binding.h"
#include "smoke_run.h"

namespace {
// 3508 lines in packets of 256 make 14 packets: 13 full ones (3328 lines) and a last one of 180.
constexpr long kWidth = 2480, kHeight = 3508, kPacket = 256;
constexpr BYTE kQualityByte = 0x3A;  // level 10, 2 by 2
// Integer arithmetic: 780 / 15 + 20 = 72.
constexpr int kLibJpegQuality = 10 * 78 / 15 + 20;

// Built on the first call and then shared, so both sides compress the same 2480 x 3508 x 3 =
// 26,099,520 bytes.
const std::vector<uint8_t>& page() {
    static std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(static_cast<size_t>(kWidth * kHeight * 3));
        for (long y = 0; y < kHeight; ++y)
            for (long x = 0; x < kWidth; ++x) {
                uint8_t* px = &v[static_cast<size_t>((y * kWidth + x) * 3)];
                // Stays between 28 and 228, so the cast to a byte cannot wrap. The three channels
                // mix a slow wave, a ramp across the line and hard-edged 40-pixel squares.
                px[0] = static_cast<uint8_t>(128 + 100 * std::sin(y * 0.01));
                px[1] = static_cast<uint8_t>(x * 255 / kWidth);
                px[2] = static_cast<uint8_t>(((x / 40 + y / 40) % 2) ? 220 : 30);
            }
        return v;
    }();
    return p;
}

unsigned long baseline() {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the output itself and updates both
    // variables. Destroying the compressor does not release that buffer, hence the free below.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = kWidth, c.image_height = kHeight, c.input_components = 3, c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kLibJpegQuality, TRUE);
    // Has to follow jpeg_set_defaults, which allocates comp_info and sets the sampling factors.
    // Chroma stays at 1 by 1, so it is halved in both directions.
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 2;
    jpeg_start_compress(&c, TRUE);
    const std::vector<uint8_t>& p = page();
    for (long y = 0; y < kHeight; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(&p[static_cast<size_t>(y * kWidth * 3)]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    free(buf);
    return size;
}

// Runs one page through JpegCrop in three steps that must keep their order: the packets with a
// source and no destination, then a call without source that fetches the result, then one with
// neither. All of them share ni, status and strip.
unsigned long pipeline() {
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanType = 1;
    ni.InImage.ScanMode = 4;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.SamplePerPixel = 3;
    ni.InImage.Pixel = kWidth;
    ni.InImage.BytesPerLine = kWidth * 3;
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.OutMode = 0x2004;
    ni.OutImage.Color.Compression = ni.OutImage.Gray.Compression = 2;
    ni.OutImage.Color.JPEGQuality = ni.OutImage.Gray.JPEGQuality = kQualityByte;
    const std::vector<uint8_t>& p = page();
    long status = 0, strip = 0;
    unsigned long size = 0;
    for (long y = 0; y < kHeight; y += kPacket) {
        // The last packet is shorter: at y = 3328 it has 180 lines, or 180 * 7440 = 1,339,200
        // bytes. Line count and byte count both come from n and must agree.
        const long n = std::min(kPacket, kHeight - y);
        ni.InImage.Line = static_cast<DWORD>(n);
        JpegCrop(const_cast<uint8_t*>(&p[static_cast<size_t>(y * kWidth * 3)]), nullptr, &ni, &size, &status,
                 static_cast<unsigned long>(n * kWidth * 3), &strip);
    }
    void* des = nullptr;
    JpegCrop(nullptr, &des, &ni, &size, &status, 0, &strip);
    FreeMemory(des);
    JpegCrop(nullptr, nullptr, &ni, nullptr, &status, 0, nullptr);
    // 0 stands for failure; size was last passed to the fetching call.
    return status == 0 ? size : 0;
}

// Used as a function-local static: the benchmark library may enter a function several times to
// settle the iteration count, and this way the set-up runs on the first entry only and the
// termination at program exit.
struct Library {
    Library() { InitializeLib(nullptr); }
    ~Library() { TerminateLib(); }
};

void BM_LibJpegOneCall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(baseline());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void BM_CropPipeline(benchmark::State& state) {
    static Library lib;
    state.counters["libjpeg_bound"] = jpgPVIsLibJPEGLoaded();
    for (auto _ : state) benchmark::DoNotOptimize(pipeline());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

// Alternating runs, so that both see the same machine state.
void BM_PipelineOverOneCall(benchmark::State& state) {
    static Library lib;
    using clock = std::chrono::steady_clock;
    double pipe = 0, base = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        benchmark::DoNotOptimize(baseline());
        auto t1 = clock::now();
        benchmark::DoNotOptimize(pipeline());
        auto t2 = clock::now();
        base += std::chrono::duration<double>(t1 - t0).count();
        pipe += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["libjpeg_bound"] = jpgPVIsLibJPEGLoaded();
    // Both sides handle the same page, so the ratio of times is the inverse ratio of throughputs:
    // 2 s for the single calls against 1 s for the pipeline gives 2.0.
    state.counters["throughput_ratio"] = pipe > 0 ? base / pipe : 0;
}
}  // namespace

BENCHMARK(BM_LibJpegOneCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropPipeline)->Unit(benchmark::kMillisecond);
// A fixed iteration count, as each iteration already runs both sides.
BENCHMARK(BM_PipelineOverOneCall)->Unit(benchmark::kMillisecond)->Iterations(SmokeOr(2, 20));
BENCHMARK_MAIN();
