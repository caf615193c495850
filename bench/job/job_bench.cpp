// Whole driver jobs of A4 300 dpi colour duplex sheets from the emulated
// ZOD50 with no delay, (a) through the in-process front behind a test
// transport and (b) over the network link on 127.0.0.1. Each is set
// against the emulator's own delivery of the same command sequence in the
// same run (`ratio` = emulator time / driver time). Peak memory is the
// process's ru_maxrss after the run; runs of 5 and 20 sheets show whether
// it follows the page count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "job_run.h"
#include "netlink/ctkio_directlink.h"
#include "netlink_peer.h"
#include "protocol_trace.h"
#include "recorded_link.h"
#include "replay.h"
#include "transport/io_objects.h"

namespace {

emu::zod::Zod50Options Sheets(unsigned sheets)
{
    emu::zod::Zod50Options o;
    o.sheets = sheets;  // A4 by default, no delays
    return o;
}

// The in-process job's command sequence per sheet count, and where its job began.
struct Recording {
    std::vector<RecordedExchange> exchanges;
    size_t jobStart = 0;
};
std::map<unsigned, Recording>& Recordings()
{
    static std::map<unsigned, Recording> r;
    return r;
}

void Report(benchmark::State& state, const JobFigures& job, const ReplayFigures& emu, unsigned sheets)
{
    state.counters["sheets"] = sheets;
    state.counters["pages"] = job.pages;
    state.counters["pages_per_min"] = job.pages * 60.0 / job.seconds;
    state.counters["cpu_s_per_page"] = job.cpuSeconds / job.pages;
    state.counters["peak_rss_MiB"] = double(PeakRssKiB()) / 1024.0;
    state.counters["emu_pages_per_min"] = job.pages * 60.0 / emu.seconds;
    state.counters["emu_cpu_s_per_page"] = emu.cpuSeconds / job.pages;
    state.counters["ratio"] = emu.seconds / job.seconds;
    state.counters["MB_delivered"] = double(job.bytes) / 1e6;
    state.counters["emu_MB_read"] = double(emu.imageBytes) / 1e6;
}

bool Check(benchmark::State& state, const JobFigures& job, const ReplayFigures& emu, unsigned sheets)
{
    std::string error = job.error;
    if (error.empty() && job.pages != 2 * sheets)
        error = std::to_string(job.pages) + " pages of " + std::to_string(2 * sheets);
    if (error.empty())
        error = emu.error;
    if (!error.empty())
        state.SkipWithError(error.c_str());
    return error.empty();
}

void BM_InProcessJob(benchmark::State& state)
{
    const unsigned sheets = unsigned(state.range(0));
    SetTransportTable(recorded_link::Table());
    for (auto _ : state) {
        Recording& rec = Recordings()[sheets];
        recorded_link::Use(std::make_shared<emu::zod::ScannerDevice>(Sheets(sheets)), &rec.exchanges);
        const JobFigures job = RunDriverJob(A4DuplexColour(), [&] { rec.jobStart = rec.exchanges.size(); });
        recorded_link::Use(nullptr, nullptr);
        const ReplayFigures emu =
            Replay(std::make_shared<emu::zod::ScannerDevice>(Sheets(sheets)), rec.exchanges, rec.jobStart);
        state.SetIterationTime(job.seconds);
        if (!Check(state, job, emu, sheets))
            break;
        Report(state, job, emu, sheets);
    }
    SetTransportTable(nullptr);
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
    const Recording& rec = Recordings()[sheets];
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
        state.SetIterationTime(job.seconds);
        if (!Check(state, job, emu, sheets))
            break;
        Report(state, job, emu, sheets);
        state.counters["same_commands"] = SameCommands(trace->entries(), traceAtJob, rec) ? 1 : 0;
    }
    SetTransportTable(nullptr);
    if (!home.empty())
        std::filesystem::remove_all(home);
}

}  // namespace

BENCHMARK(BM_InProcessJob)->Arg(5)->Arg(20)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_NetworkJob)->Arg(5)->Arg(20)->Iterations(1)->Repetitions(5)->DisplayAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
