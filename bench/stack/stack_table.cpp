/*
 * Gathers the benchmark's runs in memory and reduces them to medians, printed as one table and as
 * single-line comparisons of two rows. Each run is filed under its row's name in one list shared
 * by the whole file, without locking. The printing functions find rows by name and compute the
 * medians afresh at each call, so they show only what was kept before. A negative figure means
 * "not measured" and ends up as a dash in the table.
 */
#include "stack_table.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

const char* const kBaselineRaw = "driver only, raw";
const char* const kBaselineJpeg = "driver only, device JPEG as the backend asks";
const char* const kBaselineJpegAsSent = "driver only, device JPEG as sent";

namespace {

// The baseline is held by name and looked up only while printing, so a baseline row may be kept
// after the cases that refer to it.
struct Row {
    std::string name;
    std::string baseline;
    std::vector<CaseFigures> runs;
};

std::vector<Row>& Rows()
{
    static std::vector<Row> rows;
    return rows;
}

// Takes its own copy because it sorts. With an even count the middle two are averaged: 4, 1, 3, 2
// gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Applies `f` to each run before taking the median, so a quotient is the median of the runs'
// quotients, not a quotient of two medians.
template <typename F>
double MedianOf(const Row& r, F f)
{
    std::vector<double> v;
    for (const CaseFigures& c : r.runs)
        v.push_back(f(c));
    return Median(v);
}

// 3 images in 2 seconds give 90; a run without a measured time counts as 0.
double ImagesPerMinute(const Row& r)
{
    return MedianOf(r, [](const CaseFigures& c) { return c.seconds > 0 ? 60.0 * c.images / c.seconds : 0; });
}

double CpuPerImage(const Row& r)
{
    // Negative when the case does not measure CPU time.
    return MedianOf(r, [](const CaseFigures& c) { return c.images ? c.cpuSeconds / c.images : 0; });
}

// The pointer leads into the shared vector, so it holds only until KeepFigures appends another
// row.
const Row* Find(const std::string& name)
{
    for (const Row& r : Rows())
        if (r.name == name)
            return &r;
    return nullptr;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    // If the file cannot be read, the strings stay empty and the table still prints.
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

void KeepFigures(const std::string& row, const CaseFigures& f, const std::string& baseline)
{
    for (Row& r : Rows())
        if (r.name == row) {
            // The baseline given with a row's first run stays; later calls' `baseline` is ignored.
            r.runs.push_back(f);
            return;
        }
    Rows().push_back({row, baseline, {f}});
}

void PrintStackTable(std::ostream& out)
{
    char line[512];
    std::snprintf(line, sizeof line, "\n%-56s %10s %9s %9s %8s %9s %9s %9s %9s\n", "case (medians)", "images/min",
                  "CPU s/img", "emu CPU", "open s", "peak MiB", "emu MiB", "CPU ratio", "rate ratio");
    out << line;
    for (const Row& r : Rows()) {
        const Row* base = r.baseline.empty() ? nullptr : Find(r.baseline);
        const double rate = ImagesPerMinute(r), cpu = CpuPerImage(r);
        const double open = MedianOf(r, [](const CaseFigures& c) { return c.openSeconds; });
        const double peak = MedianOf(r, [](const CaseFigures& c) { return double(c.peakKiB); }) / 1024;
        const double emu = MedianOf(r, [](const CaseFigures& c) { return double(c.emulatorPeakKiB); });
        const double emuCpu = MedianOf(r, [](const CaseFigures& c) {
            return c.images && c.emulatorCpuSeconds >= 0 ? c.emulatorCpuSeconds / c.images : -1;
        });
        char openText[16] = "-", emuText[16] = "-", cpuRatio[16] = "-", rateRatio[16] = "-", cpuText[16] = "-";
        char emuCpuText[16] = "-";
        if (emuCpu >= 0)
            std::snprintf(emuCpuText, sizeof emuCpuText, "%.4f", emuCpu);
        if (cpu >= 0)
            std::snprintf(cpuText, sizeof cpuText, "%.4f", cpu);
        if (open >= 0)
            std::snprintf(openText, sizeof openText, "%.3f", open);
        if (emu >= 0)
            std::snprintf(emuText, sizeof emuText, "%.0f", emu / 1024);
        // Both ratios depend on one condition, which also keeps the divisors above zero: a
        // baseline without CPU time leaves the rate ratio a dash too.
        if (base != nullptr && cpu >= 0 && CpuPerImage(*base) > 0 && ImagesPerMinute(*base) > 0) {
            std::snprintf(cpuRatio, sizeof cpuRatio, "%.2f", cpu / CpuPerImage(*base));
            std::snprintf(rateRatio, sizeof rateRatio, "%.2f", rate / ImagesPerMinute(*base));
        }
        // The widths must match those of the heading; figures that may be missing are passed as
        // text so that a dash fills the same column.
        std::snprintf(line, sizeof line, "%-56s %10.0f %9s %9s %8s %9.0f %9s %9s %9s\n", r.name.c_str(), rate, cpuText,
                      emuCpuText, openText, peak, emuText, cpuRatio, rateRatio);
        out << line;
    }
    out << "CPU s/img counts the emulated device on every row: in this process, or the launcher's CPU (emu CPU) added.\n"
        << "CPU ratio and rate ratio: against the driver-only job of the same request (raw, or device JPEG as the backend asks; the stack also decodes the page JPEG),\n"
        << "and the descreened page against the page scanned at 600 dpi without it.\n"
        << "load average: " << LoadAverage() << "\n";
}

// Subtracts within each run: a peak of 307200 KiB from a start of 102400 KiB gives 200 MiB.
double MemoryMiB(const Row& r)
{
    return MedianOf(r, [](const CaseFigures& c) { return double(c.peakKiB - c.startKiB); }) / 1024;
}

double BytesPerImage(const Row& r)
{
    return MedianOf(r, [](const CaseFigures& c) { return c.images ? double(c.bytes) / c.images : 0; });
}

bool PrintCostShare(std::ostream& out, const std::string& row, const std::string& against)
{
    const Row* a = Find(row);
    const Row* b = Find(against);
    if (a == nullptr || b == nullptr || CpuPerImage(*b) <= 0 || MemoryMiB(*b) <= 0)
        return true;
    // Twice the resolution each way; the page's edges may round a line or
    // a pixel apart.
    const double scale = BytesPerImage(*a) > 0 ? BytesPerImage(*b) / BytesPerImage(*a) : 0;
    // Doubling both width and height gives 4 times the bytes, with 0.05 of leeway either way. A
    // row without bytes has scale 0 and is refused here as well.
    if (scale < 3.95 || scale > 4.05) {
        out << against << " is not " << row << "'s page at twice the resolution: " << scale
            << " times its bytes an image\n";
        return false;
    }
    char line[256];
    std::snprintf(line, sizeof line, "CPU s/image %.3f against %.3f: %.2f; memory above the start %.0f against %.0f MiB: %.2f",
                  CpuPerImage(*a), CpuPerImage(*b), CpuPerImage(*a) / CpuPerImage(*b), MemoryMiB(*a), MemoryMiB(*b),
                  MemoryMiB(*a) / MemoryMiB(*b));
    out << row << " against " << against << ": " << line << " (aim at most 2 each)\n";
    // The aim is only printed: a ratio above 2 still returns true.
    return true;
}

// A rate of 30 against 50 prints 0.60; missing the aim has no effect beyond the printed line.
void PrintRateRatio(std::ostream& out, const std::string& row, const std::string& against)
{
    const Row* a = Find(row);
    const Row* b = Find(against);
    if (a == nullptr || b == nullptr || ImagesPerMinute(*b) <= 0)
        return;
    char line[64];
    std::snprintf(line, sizeof line, "%.2f", ImagesPerMinute(*a) / ImagesPerMinute(*b));
    out << row << " against " << against << ": " << line << " of the rate (aim 0.6)\n";
}
