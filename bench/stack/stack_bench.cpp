// Whole scan batches through the stack as a frontend runs it: the SANE
// entry points (sane_open, sane_start, sane_read in 32 KiB pieces,
// sane_cancel) through the backend and the driver to the emulated ZOD50,
// (a) in this process behind the driver's transport interface and (b) over
// the network link to the emulator's launcher in a process of its own.
// 20 duplex A4 300 dpi colour sheets; processing off, the default
// options, or the default options with only the image library's crop and
// deskew off (the closing lines give the default job's rate as a share of
// that one's); raw or device JPEG transfer. The baseline, in the same run, is
// the driver-only job of bench/job on the same sheets with the request the
// backend sends: raw, or the device's JPEG, which the driver then hands on
// as page JPEGs of its own (the stack decodes those for SANE, the baseline
// does not). The driver-only job that passes the device's JPEG on as sent
// is shown too. The table at the end gives images a minute, CPU
// seconds an image, the open time and peak memory of each case (medians of
// the repetitions) and the ratios to the baseline; batches of 10 and 300
// sheets over the network link and on the USB front (scanimage and the
// launcher as processes of their own) show whether memory follows the
// batch's length. CPU time counts the emulated device on every row: in
// this process for the driver-only and in-process rows, the launcher's
// CPU added for the network-link rows.
//
// Descreening's page (300 dpi asked, the device scanning at 600 dpi, the
// blur and the reduction) is set against the same page scanned at 600 dpi
// without it, processing off on both; the closing lines give its CPU time
// and its memory (the peak above the resident size at the job's start) as
// multiples of that page's (aim: at most 2 each).
//
// Needs an installed tree: cmake --install BUILD --prefix BUILD/bench-prefix
// (or --prefix=DIR on the command line).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "backend_state.h"
#include "frontend/backend_entry.h"
#include "launcher_peer.h"
#include "process_figures.h"
#include "sane_job.h"
#include "stack_cases.h"
#include "smoke_run.h"
#include "stack_module_hooks.h"
#include "stack_table.h"
#include "usb_batch.h"

namespace fs = std::filesystem;

namespace {

const unsigned kSheets = SmokeOr(2u, 20u);
const unsigned kDescreenSheets = SmokeOr(1u, 3u);
const char* const kDescreenRow = "descreen, 300 dpi, raw, in process";
const char* const kDescreenBaseline = "processing off, 600 dpi, raw, in process";

struct Setup {
    std::string prefix;       // the installed tree
    std::string root;         // the benchmark's own folder, removed at the end
    std::string inProcess;    // a backend folder whose driver is the benchmark's module
    std::string emptyHome;    // HOME without TLK.json for the in-process cases
    KsBenchUseDevice_t useDevice = nullptr;
    KsBenchDriverJob_t driverJob = nullptr;
    std::string error;
};

Setup& TheSetup()
{
    static Setup s;
    return s;
}

std::string DriverFolder(const std::string& libSane) { return libSane + "/kestova_ds"; }

// A copy of the installed backend folder, every library a link to the
// installed one but the driver, which is the in-process module.
bool MakeInProcessFolder(Setup* s)
{
    char path[] = "/tmp/bench_stack_XXXXXX";
    if (mkdtemp(path) == nullptr)
        return false;
    const std::string root = path;
    s->root = root;
    s->inProcess = root + "/lib/";
    s->emptyHome = root + "/home";
    std::error_code ec;
    fs::create_directories(DriverFolder(root + "/lib"), ec);
    fs::create_directories(s->emptyHome, ec);
    for (const auto& e : fs::directory_iterator(DriverFolder(s->prefix + "/lib/sane"), ec)) {
        const std::string name = e.path().filename();
        const fs::path target = name == "ZOD50_x64.so.1.0" ? fs::path(KS_BENCH_STACK_MODULE) : e.path();
        fs::create_symlink(target, DriverFolder(root + "/lib") + "/" + name, ec);
        if (ec)
            return false;
    }
    return true;
}

bool Prepare(const std::string& prefix)
{
    Setup& s = TheSetup();
    s.prefix = prefix;
    if (!fs::exists(DriverFolder(prefix + "/lib/sane") + "/ZOD50_x64.so.1.0")) {
        s.error = "no installed tree in " + prefix + " (cmake --install BUILD --prefix " + prefix + ")";
        return false;
    }
    if (!MakeInProcessFolder(&s)) {
        s.error = "cannot make the in-process backend folder";
        return false;
    }
    setenv("SANE_CONFIG_DIR", (prefix + "/etc/sane.d").c_str(), 1);
    // Held for the whole run, so the hooks stay valid while the backend
    // loads and unloads the same module.
    void* module = dlopen((DriverFolder(s.inProcess) + "/ZOD50_x64.so.1.0").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) {
        s.useDevice = reinterpret_cast<KsBenchUseDevice_t>(dlsym(module, "KsBenchUseDevice"));
        s.driverJob = reinterpret_cast<KsBenchDriverJob_t>(dlsym(module, "KsBenchDriverJob"));
    }
    if (s.useDevice == nullptr || s.driverJob == nullptr) {
        s.error = std::string("cannot load the in-process module: ") + dlerror();
        return false;
    }
    return true;
}

// The backend looks for its driver and libraries beside this folder.
void UseBackendFolder(const std::string& folder)
{
    std::snprintf(g_szBackendCurrentPath, sizeof g_szBackendCurrentPath, "%s", folder.c_str());
}

std::string DeviceSpec(const StackCase& c)
{
    std::string spec = "ZOD50,sheets=" + std::to_string(c.sheets);
    if (!c.jpeg)
        spec += ",inquiry.51=00:08:97";  // the image types without JPEG
    return spec;
}

// One batch through SANE; false (and the repetition marked) on an error.
bool RunCase(benchmark::State& state, const StackCase& c, CaseFigures* out)
{
    Setup& s = TheSetup();
    std::unique_ptr<LauncherPeer> peer;
    if (c.front == Front::NetworkLink) {
        peer = std::make_unique<LauncherPeer>(s.prefix + "/bin/kestova-scanner-sim", DeviceSpec(c));
        if (!peer->error().empty()) {
            state.SkipWithError(peer->error().c_str());
            return false;
        }
        ResetPeakRss(peer->pid());
    } else {
        setenv("HOME", s.emptyHome.c_str(), 1);
        s.useDevice(c.sheets, c.jpeg ? 1 : 0);
    }
    SANE_Int version = 0;
    if (sane_kestova_ds_init(&version, nullptr) != SANE_STATUS_GOOD) {
        state.SkipWithError("sane_init failed");
        return false;
    }
    UseBackendFolder(c.front == Front::NetworkLink ? s.prefix + "/lib/sane/" : s.inProcess);
    const SaneJobFigures f = RunSaneJob("netscan:3F10:0150", CaseOptions(c), peer ? peer->pid() : 0);
    sane_kestova_ds_exit();
    if (peer)
        out->emulatorPeakKiB = PeakRssKiB(peer->pid());
    if (!f.error.empty() || f.images != 2 * c.sheets) {
        const std::string e = f.error.empty() ? std::to_string(f.images) + " images" : f.error;
        state.SkipWithError(e.c_str());
        return false;
    }
    // Without the launcher's CPU the ratio would leave the device out on
    // this side only.
    if (peer && f.peerCpuSeconds <= 0) {
        state.SkipWithError("the emulator's CPU time could not be read");
        return false;
    }
    out->images = f.images;
    out->bytes = f.bytes;
    out->seconds = f.seconds;
    // The device's work on the same side as in the in-process rows.
    out->cpuSeconds = f.cpuSeconds + f.peerCpuSeconds;
    out->emulatorCpuSeconds = peer ? f.peerCpuSeconds : -1;
    out->startKiB = f.startRssKiB;
    out->openSeconds = f.openSeconds;
    out->peakKiB = f.peakRssKiB;
    state.SetIterationTime(f.seconds);
    return true;
}

std::string CaseBaseline(const StackCase& c)
{
    if (c.descreen)
        return kDescreenBaseline;
    if (c.dpi != 300)
        return "";
    return c.jpeg ? kBaselineJpeg : kBaselineRaw;
}

void BM_Stack(benchmark::State& state, StackCase c)
{
    if (!TheSetup().error.empty()) {
        state.SkipWithError(TheSetup().error.c_str());
        return;
    }
    for (auto _ : state) {
        CaseFigures f;
        if (!RunCase(state, c, &f))
            break;
        KeepFigures(c.name, f, CaseBaseline(c));
        state.counters["images_per_min"] = 60.0 * f.images / f.seconds;
        state.counters["cpu_s_per_image"] = f.cpuSeconds / f.images;
    }
}

const char* BaselineRow(int transfer)
{
    if (transfer == KS_BENCH_JPEG_AS_SENT)
        return kBaselineJpegAsSent;
    return transfer == KS_BENCH_JPEG_BACKEND_REQUEST ? kBaselineJpeg : kBaselineRaw;
}

void BM_DriverOnly(benchmark::State& state, int transfer)
{
    Setup& s = TheSetup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        setenv("HOME", s.emptyHome.c_str(), 1);
        s.useDevice(kSheets, transfer == KS_BENCH_RAW ? 0 : 1);
        StackDriverJobFigures d{};
        s.driverJob(transfer, &d);
        if (d.error[0] != '\0' || d.images != 2 * kSheets) {
            state.SkipWithError(d.error[0] ? d.error : "wrong number of images");
            break;
        }
        CaseFigures f;
        f.images = d.images;
        f.seconds = d.seconds;
        f.cpuSeconds = d.cpuSeconds;
        f.peakKiB = d.peakRssKiB;
        KeepFigures(BaselineRow(transfer), f, "");
        state.SetIterationTime(d.seconds);
        state.counters["images_per_min"] = 60.0 * f.images / f.seconds;
        state.counters["cpu_s_per_image"] = f.cpuSeconds / f.images;
    }
}

// The USB front's batches: the launcher's and scanimage's peak memory
// against the batch's length (CPU time is not taken: umockdev sets the pace).
constexpr unsigned kUsbDpi = 75;

void BM_UsbBatch(benchmark::State& state, unsigned sheets)
{
    const Setup& s = TheSetup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        const UsbBatchFigures u = RunUsbBatch(s.prefix, sheets, kUsbDpi);
        if (!u.error.empty()) {
            state.SkipWithError(u.error.c_str());
            break;
        }
        CaseFigures f;
        f.images = u.images;
        f.seconds = u.seconds;
        f.cpuSeconds = -1;
        f.peakKiB = u.scanimagePeakKiB;
        f.emulatorPeakKiB = u.launcherPeakKiB;
        KeepFigures("scanimage, USB front, " + std::to_string(kUsbDpi) + " dpi, " + std::to_string(sheets) + " sheets",
                    f, "");
        state.SetIterationTime(u.seconds);
    }
}

void Register(benchmark::internal::Benchmark* b)
{
    b->Iterations(1)->Repetitions(SmokeOr(1, 3))->DisplayAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kSecond);
}

void RegisterCases()
{
    Register(benchmark::RegisterBenchmark("BM_DriverOnly/raw", BM_DriverOnly, KS_BENCH_RAW));
    Register(benchmark::RegisterBenchmark("BM_DriverOnly/device_jpeg_as_sent", BM_DriverOnly, KS_BENCH_JPEG_AS_SENT));
    Register(benchmark::RegisterBenchmark("BM_DriverOnly/device_jpeg_backend_request", BM_DriverOnly, KS_BENCH_JPEG_BACKEND_REQUEST));
    const unsigned shortBatch = SmokeOr(2u, 10u), longBatch = SmokeOr(3u, 300u);
    const std::string batch = "default options, device JPEG, network link, ";
    const StackCase cases[] = {
        {"processing off, raw, in process", Front::InProcess, false, true, kSheets},
        {"processing off, device JPEG, in process", Front::InProcess, true, true, kSheets},
        {"library off, raw, in process", Front::InProcess, false, false, kSheets, true},
        {"library off, device JPEG, in process", Front::InProcess, true, false, kSheets, true},
        {"default options, raw, in process", Front::InProcess, false, false, kSheets},
        {"default options, device JPEG, in process", Front::InProcess, true, false, kSheets},
        {"processing off, raw, network link", Front::NetworkLink, false, true, kSheets},
        {"default options, device JPEG, network link", Front::NetworkLink, true, false, kSheets},
        {batch + std::to_string(shortBatch) + " sheets", Front::NetworkLink, true, false, shortBatch},
        {batch + std::to_string(longBatch) + " sheets", Front::NetworkLink, true, false, longBatch},
        {kDescreenBaseline, Front::InProcess, false, true, kDescreenSheets, false, 600},
        {kDescreenRow, Front::InProcess, false, true, kDescreenSheets, false, 300, true},
    };
    for (unsigned sheets : {SmokeOr(1u, 10u), SmokeOr(2u, 300u)})
        benchmark::RegisterBenchmark(("BM_UsbBatch/" + std::to_string(sheets)).c_str(), BM_UsbBatch, sheets)
            ->Iterations(1)
            ->Repetitions(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    for (const StackCase& c : cases) {
        std::string name = "BM_Stack/" + c.name;
        for (char& ch : name)
            if (ch == ' ' || ch == ',')
                ch = '_';
        auto* b = benchmark::RegisterBenchmark(name.c_str(), BM_Stack, c);
        if (c.sheets > kSheets)
            b->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kSecond);
        else
            Register(b);
    }
}

// --prefix=DIR, taken off the command line before Google Benchmark sees it.
std::string TakePrefix(int* argc, char** argv)
{
    std::string prefix = KS_BENCH_STACK_PREFIX;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], "--prefix=", 9) == 0)
            prefix = argv[i] + 9;
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
    return prefix;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string prefix = TakePrefix(&argc, argv);
    if (!Prepare(prefix))
        std::cerr << TheSetup().error << "\n";
    RegisterCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintStackTable(std::cout);
    // The image library's share of the stack: the default job against the
    // same job with its crop and deskew off.
    PrintRateRatio(std::cout, "default options, raw, in process", "library off, raw, in process");
    PrintRateRatio(std::cout, "default options, device JPEG, in process", "library off, device JPEG, in process");
    const bool fair = PrintCostShare(std::cout, kDescreenRow, kDescreenBaseline);
    if (!TheSetup().root.empty()) {
        std::error_code ec;
        fs::remove_all(TheSetup().root, ec);
    }
    return fair ? 0 : 1;
}
