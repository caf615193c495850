// Whole driver jobs of A4 300 dpi colour duplex sheets from the emulated
// ZOD50 with no delay, (a) through the in-process front behind a test
// transport and (b) over the network link on 127.0.0.1. Each is set
// against the emulator's own delivery of the same command sequence in the
// same run (`ratio` = emulator time / driver time); the network job also
// against the same commands replayed through the network peer by a bare
// client, what TCP on this machine allows. Peak memory is the
// process's peak resident size during the job; runs of 5 and 20 sheets show
// whether it follows the page count. The JPEG cases are in jpeg_job_bench.cpp;
// a table of every case's medians closes the run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "inprocess_case.h"
#include "job_report.h"
#include "jpeg_codec_switch.h"
#include "netlink/ctkio_directlink.h"
#include "fronts/netlink_peer.h"
#include "netlink_replay.h"
#include "zod50/protocol_trace.h"
#include "replay.h"
#include "smoke_run.h"
#include "transport/io_objects.h"

namespace {

emu::zod::Zod50Options Sheets(unsigned sheets)
{
    emu::zod::Zod50Options o;
    o.sheets = sheets;  // A4 by default, no delays
    return o;
}

std::string RawRow(unsigned sheets, const char* front)
{
    return std::string("raw colour, ") + front + ", " + std::to_string(sheets) + " sheets";
}

void BM_InProcessJob(benchmark::State& state)
{
    const unsigned sheets = unsigned(state.range(0));
    JobCase c;
    c.name = RawRow(sheets, "in process");
    c.device = Sheets(sheets);
    c.request = A4DuplexColour();
    c.pages = 2 * sheets;
    RunInProcessCase(state, c);
}

// The de-multiplexed duplex modes (1 and 3) of the same job: the device
// streams both sides as block pairs of one line; each read takes as many
// as the transfer size holds.
void BM_DemultiplexedJob(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const unsigned sheets = 2;
    JobCase c;
    c.name = "raw colour, in process, duplex mode " + std::to_string(mode) + ", 2 sheets";
    c.device = Sheets(sheets);
    c.device.duplexMode = mode;
    c.request = A4DuplexColour();
    c.pages = 2 * sheets;
    RunInProcessCase(state, c);
}

// A private HOME holding the TLK.json that names the peer.
std::string MakeHome()
{
    char path[] = "/tmp/bench_job_home_XXXXXX";
    if (mkdtemp(path) == nullptr)
        return "";
    setenv("HOME", path, 1);
    return path;
}

// Whether the network job sent the device the same commands as the recorded in-process job.
bool SameCommands(const std::vector<emu::TraceEntry>& trace, size_t from, const Recording& rec)
{
    if (trace.size() - from != rec.exchanges.size() - rec.jobStart)
        return false;
    for (size_t i = 0; i + from < trace.size(); ++i)
        if (trace[from + i].block != rec.exchanges[rec.jobStart + i].block)
            return false;
    return true;
}

const IoObjectsRow kNetworkOnly[] = {
    {CTKIO_DIRECTLINK::GetDeviceList, CTKIO_DIRECTLINK::Create},
    {nullptr, nullptr},
};

void BM_NetworkJob(benchmark::State& state)
{
    const unsigned sheets = unsigned(state.range(0));
    const Recording& rec = RecordingOf(RawRow(sheets, "in process"));
    if (rec.exchanges.empty()) {
        state.SkipWithError("run the in-process job of this size first");
        return;
    }
    const std::string home = MakeHome();
    SetTransportTable(kNetworkOnly);
    for (auto _ : state) {
        auto device = std::make_shared<emu::zod::ScannerDevice>(Sheets(sheets));
        auto trace = std::make_shared<emu::ProtocolTrace>();
        device->setTrace(trace);
        emu::NetlinkPeer peer(device);
        if (home.empty() || !peer.start() || !peer.writeTlkJson(home)) {
            state.SkipWithError("network peer did not start");
            break;
        }
        size_t traceAtJob = 0;
        const JobFigures job = RunDriverJob(A4DuplexColour(), [&] { traceAtJob = trace->entries().size(); });
        peer.stop();
        const ReplayFigures emu =
            Replay(std::make_shared<emu::zod::ScannerDevice>(Sheets(sheets)), rec.exchanges, rec.jobStart);
        const ReplayFigures netEmu =
            NetworkReplay(std::make_shared<emu::zod::ScannerDevice>(Sheets(sheets)), rec.exchanges, rec.jobStart);
        state.SetIterationTime(job.seconds);
        if (!CheckJob(state, job, emu, 2 * sheets) || !CheckJob(state, job, netEmu, 2 * sheets))
            break;
        if (!SameCommands(trace->entries(), traceAtJob, rec)) {
            state.SkipWithError("the network job sent other commands than the in-process job");
            break;
        }
        ReportJob(state, RawRow(sheets, "network link"), job, emu, &netEmu);
    }
    SetTransportTable(nullptr);
    if (!home.empty())
        std::filesystem::remove_all(home);
}

// The device model renders every side into a new buffer of tens of MiB.
// glibc hands the pages of such a buffer back at once when it was freed on a
// thread's own arena but keeps them on the main one, so the same model would
// cost twice as much on the driver's I/O thread (or the network peer's
// thread) as in the replay on the main thread. Keeping freed memory in every
// arena lets the model cost the same wherever it runs.
void KeepFreedMemoryEverywhere()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace

BENCHMARK(BM_InProcessJob)->Arg(5)->Arg(20)->Iterations(1)->Repetitions(SmokeOr(1, 5))->DisplayAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_DemultiplexedJob)->Arg(1)->Arg(3)->Iterations(1)->Repetitions(SmokeOr(1, 3))->DisplayAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_NetworkJob)->Arg(5)->Arg(20)->Iterations(1)->Repetitions(SmokeOr(1, 5))->DisplayAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    KeepFreedMemoryEverywhere();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Every job runs with libjpeg-turbo offered, as installed, until the
    // cases of the own codec take it away.
    if (!OfferLibjpegTurbo(true))
        std::cerr << "libjpeg-turbo could not be offered to the JPEG library\n";
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveLibjpegTurboLink();
    PrintFigureTable(std::cout);
    return 0;
}
