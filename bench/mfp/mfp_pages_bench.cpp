// Pages per second through the flat interface of the multifunction driver,
// the emulated device reached in process, as a ratio against the emulator
// delivering the same pages by itself.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "device/ckg10.h"
#include "flat_interface.h"
#include "gamma_tables.h"
#include "interface/exported_data.h"
#include "mfp_models.h"
#include "mfp_usb_model.h"
#include "model_bulk_link.h"
#include "page_stream.h"

namespace {

// 1 MiB: the size of the driver's read buffer and the most asked of the emulator's stream at a
// time.
constexpr std::uint64_t kChunk = 1 << 20;

// The driver is given mode and bitsPerPixel, the emulator windowMode; the values in a row must
// describe the same kind of page, or the ratio compares different work.
struct Page {
    BYTE mode;
    WORD res, pixels, lines;
    std::uint16_t windowMode;
    std::uint32_t bitsPerPixel;
};

// A4-like pages at 300 dpi: grey and colour.
const Page kPages[] = {{2, 300, 2400, 3300, 4, 8}, {4, 300, 2400, 3300, 5, 24}};

// Starts the driver on the emulated device and stops it again. It owns the global pKSAPI_Driver,
// which the flat functions need, so only one Rig may exist at a time.
class Rig {
public:
    Rig() : m_model(makeModel()) {
        CKG10Transport t;
        t.findScanner = [](std::uint16_t, std::uint16_t) { return true; };
        t.openConnection = [this](std::uint16_t vid, std::uint16_t pid) {
            // The connection works on the Rig's model, and the lambda captures this, so the Rig
            // has to stay in place while the driver lives.
            auto io = std::make_unique<USBIOFile>(vid, pid, std::make_unique<ModelBulkLink>(*m_model));
            io->setReadPauseMs(0);
            return io;
        };
        t.closeSearch = [] {};
        pKSAPI_Driver = new CKG10(std::move(t));
        // The global must be set before this line; the scanner is initialised only if the driver
        // was.
        ok = pKSAPI_Driver->InitializeDriver() && InitializeScanner();
    }
    ~Rig() {
        // Must come before the delete, while the driver object still exists.
        TerminateDriver();
        delete pKSAPI_Driver;
        pKSAPI_Driver = nullptr;
    }
    bool scan(const Page& p, std::vector<std::uint8_t>& buf) {
        SCANPARAMETER sp;
        std::memset(&sp, 0, sizeof sp);
        sp.ScanMode = p.mode;
        sp.BitsPerPixel = static_cast<BYTE>(p.bitsPerPixel);
        sp.XRes = sp.YRes = p.res;
        sp.PixelNum = p.pixels;
        sp.LineNum = p.lines;
        if (!SetScanParameter(&sp) || !StartScanJob() || !StartScan()) return false;
        // Bytes per line: 2400 for the grey page, 2400 * 24 / 8 = 7200 for the colour one.
        const std::uint64_t line = std::uint64_t(p.pixels) * p.bitsPerPixel / 8;
        const std::uint64_t page = line * p.lines;
        for (std::uint64_t done = 0; done < page;) {
            IO_STATUS io {};
            io.pBuffer = buf.data();
            // Rounded down to whole lines: grey asks for 436 * 2400 = 1,046,400 bytes, colour for
            // 145 * 7200 = 1,044,000, and the last read for what remains. A line longer than
            // kChunk would make the request 0.
            io.dwRequestedBytes = static_cast<DWORD>(std::min(kChunk / line * line, page - done));
            // A read that succeeds with no data counts as a failure, since the loop would
            // otherwise make no progress.
            if (!ReadScanEx(&io) || io.dwEffectiveBytes == 0) return false;
            done += io.dwEffectiveBytes;
        }
        return StopScan() && EndScanJob();
    }
    bool ok = false;

private:
    static emu::mfp::MfpUsbModel* makeModel() {
        // Static, so each Rig of the run works on the same device model.
        static std::unique_ptr<emu::UsbDeviceModel> model = emu::makeMfpModel({});
        return dynamic_cast<emu::mfp::MfpUsbModel*>(model.get());
    }
    emu::mfp::MfpUsbModel* m_model;
};

void BM_DriverPages(benchmark::State& state) {
    const Page& p = kPages[state.range(0)];
    // Built outside the timed loop, so driver start-up does not count towards the pages.
    Rig rig;
    if (!rig.ok) {
        state.SkipWithError("driver start-up failed");
        return;
    }
    std::vector<std::uint8_t> buf(kChunk);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        if (!rig.scan(p, buf)) {
            state.SkipWithError("scan failed");
            return;
        }
        bytes += std::uint64_t(p.pixels) * p.bitsPerPixel / 8 * p.lines;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}

// The emulator's own delivery: the same page made and handed out in 1 MiB pieces.
void BM_EmulatorPages(benchmark::State& state) {
    const Page& p = kPages[state.range(0)];
    emu::mfp::ScanWindow w;
    w.xRes = w.yRes = p.res;
    w.width = p.pixels;
    w.length = p.lines;
    w.mode = p.windowMode;
    emu::mfp::GammaTables gamma;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // A stream is used up by take, so each iteration makes a new one; making it belongs to the
        // measured time.
        emu::mfp::PageStream stream(w, gamma, 1, w.length);
        while (!stream.finished()) {
            std::vector<std::uint8_t> piece = stream.take(kChunk);
            benchmark::DoNotOptimize(piece.data());
            bytes += piece.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}

// Registered before the driver's benchmark because the reporter needs the emulator's time first.
BENCHMARK(BM_EmulatorPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Prints driver / emulator throughput per page kind after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            // Seconds per page, as one iteration is one page.
            double perPage = r.real_accumulated_time / static_cast<double>(r.iterations);
            // The key is the last character of the name, '1' for BM_DriverPages/1. This pairs the
            // two sides only while names end in a one-digit argument.
            if (name.find("Emulator") != std::string::npos) m_emulator[name.back()] = perPage;
            // Without an emulator run of the same page, as under a filter, no ratio is printed. 10
            // ms against the driver's 20 ms prints 0.50.
            if (name.find("Driver") != std::string::npos && m_emulator.count(name.back()))
                std::printf("ratio %s (emulator time / driver time): %.2f\n", name.c_str(),
                            m_emulator[name.back()] / perPage);
        }
    }

private:
    std::map<char, double> m_emulator;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
