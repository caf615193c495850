// JPEG jobs through the in-process front, each with the driver's JPEG
// library on libjpeg-turbo and on its own codec: the device's JPEG passed
// on as sent, the device's JPEG decoded for a stage chain (a width stage
// that pads the lines) and encoded again, and raw colour pages that the
// application encodes to JPEG with the driver's library as they arrive.
// Passing the device's JPEG on does not touch the codec; its two rows show
// that. Every case is set against the emulator's own delivery of the same
// commands, as the raw jobs are.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "inprocess_case.h"
#include "jpeg_codec_switch.h"
#include "jpeg_page_encoder.h"
#include "smoke_run.h"

namespace {

constexpr unsigned kSheets = 5;
constexpr uint32_t kPad = 6;           // bytes the width stage adds to every line
constexpr uint32_t kDeviceJpegColour = 0x03000004;

enum class Kind { AsSent, ThroughChain, RawEncoded };

struct KindRow {
    Kind kind;
    const char* row;
    uint32_t plan;  // duplex: two device pipes; with the chain, decode and encode per side
};
const KindRow kKinds[] = {
    {Kind::AsSent, "device JPEG as sent", 4},
    {Kind::ThroughChain, "device JPEG through a chain", 37},
    {Kind::RawEncoded, "raw colour encoded to JPEG", 0},
};

SCANPARAMETER_VER200 Request(Kind kind)
{
    SCANPARAMETER_VER200 p = A4DuplexColour();
    if (kind != Kind::RawEncoded)
        p.ScanMode = kDeviceJpegColour;
    if (kind == Kind::ThroughChain)
        p.BytesPerLine += kPad;
    return p;
}

void BM_JpegJob(benchmark::State& state, Kind kind, bool turbo)
{
    const KindRow& k = kKinds[int(kind)];
    if (!OfferLibjpegTurbo(turbo)) {
        state.SkipWithError("could not place or remove libjpeg-turbo.so beside the benchmark");
        return;
    }
    const SCANPARAMETER_VER200 request = Request(kind);
    JpegPageEncoder encoder(request.PixelNum, request.LineNum, request.XRes);
    JobCase c;
    c.name = std::string(k.row) + (turbo ? ", libjpeg-turbo" : ", own codec");
    c.device.sheets = kSheets;
    c.request = request;
    c.pages = 2 * kSheets;
    c.plan = k.plan;
    c.consumer = kind == Kind::RawEncoded ? &encoder : nullptr;
    c.atJobStart = [turbo] {
        if (LibjpegTurboInUse() == turbo)
            return std::string();

        return std::string(turbo ? "libjpeg-turbo is not in use (did a case without it run first?)"
                                 : "libjpeg-turbo is still in use");
    };
    RunInProcessCase(state, c);
    if (kind == Kind::RawEncoded && encoder.JpegBytes() > 0)
        state.counters["MB_jpeg"] = double(encoder.JpegBytes()) / 1e6 / double(state.iterations());
}

// The library keeps its own codec once it fell back to it, so every case
// with libjpeg-turbo is registered before the cases without it.
void RegisterJpegCases()
{
    for (bool turbo : {true, false})
        for (const KindRow& k : kKinds) {
            const std::string name =
                std::string("BM_JpegJob/") + (turbo ? "libjpeg_turbo/" : "own_codec/") +
                (k.kind == Kind::AsSent ? "as_sent" : k.kind == Kind::ThroughChain ? "through_chain" : "raw_encoded");
            benchmark::RegisterBenchmark(name.c_str(), BM_JpegJob, k.kind, turbo)
                ->Iterations(1)
                ->Repetitions(SmokeOr(1, 5))
                ->DisplayAggregatesOnly(true)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
}

const bool kRegistered = (RegisterJpegCases(), true);

}  // namespace
