/*
 * Turns the figures of a driver job and its replay into benchmark counters, and gathers them for a
 * closing table. CheckJob comes first and marks the benchmark as skipped when a job or replay
 * failed; ReportJob then adds one row per run under the case's name. PrintFigureTable reduces each
 * case's rows to medians once all runs are done. The rows sit in a function-local static without a
 * lock, so reporting belongs on one thread.
 */
#include "job_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

struct Row {
    double pagesPerMin = 0, cpuPerPage = 0, peakMiB = 0, emuPagesPerMin = 0, ratio = 0;
    bool hasNet = false;
    double netEmuPagesPerMin = 0, netRatio = 0;
};

// Rows in the order their first figures came.
std::vector<std::pair<std::string, std::vector<Row>>>& Rows()
{
    static std::vector<std::pair<std::string, std::vector<Row>>> rows;
    return rows;
}

// A linear search keeps the cases in order of first appearance. The returned reference holds only
// until another new name is added, because emplace_back may move the elements.
std::vector<Row>& RowsOf(const std::string& name)
{
    for (auto& r : Rows())
        if (r.first == name)
            return r.second;
    Rows().emplace_back(name, std::vector<Row>{});
    return Rows().back().second;
}

// Sorts a copy of one column, chosen by member pointer. An even count averages the middle two: 2,
// 4, 6, 10 gives 5. No rows give 0.
double Median(const std::vector<Row>& rows, double Row::*field)
{
    std::vector<double> v;
    for (const Row& r : rows)
        v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

}  // namespace

// The first error wins: the job's own, then a wrong page count, then the replay's.
bool CheckJob(benchmark::State& state, const JobFigures& job, const ReplayFigures& emu, unsigned pages)
{
    std::string error = job.error;
    if (error.empty() && job.pages != pages)
        error = std::to_string(job.pages) + " pages of " + std::to_string(pages);
    if (error.empty())
        error = emu.error;
    if (!error.empty())
        state.SkipWithError(error.c_str());
    return error.empty();
}

// Call only after CheckJob has passed with a non-zero page count, since pages and seconds are
// divisors here. Ten pages in 4 s make 150 pages a minute; if the emulator needs 3 s, it reaches
// 200 and the ratio is 0.75.
void ReportJob(benchmark::State& state, const std::string& row, const JobFigures& job, const ReplayFigures& emu,
               const ReplayFigures* netEmu)
{
    Row r;
    r.pagesPerMin = job.pages * 60.0 / job.seconds;
    r.cpuPerPage = job.cpuSeconds / job.pages;
    r.peakMiB = double(job.peakRssKiB) / 1024.0;
    r.emuPagesPerMin = job.pages * 60.0 / emu.seconds;
    r.ratio = emu.seconds / job.seconds;
    if (netEmu != nullptr) {
        r.hasNet = true;
        r.netEmuPagesPerMin = job.pages * 60.0 / netEmu->seconds;
        r.netRatio = netEmu->seconds / job.seconds;
        state.counters["net_emu_pages_per_min"] = r.netEmuPagesPerMin;
        state.counters["net_emu_cpu_s_per_page"] = netEmu->cpuSeconds / job.pages;
        state.counters["ratio_to_net_emu"] = r.netRatio;
    }
    RowsOf(row).push_back(r);
    state.counters["pages"] = job.pages;
    state.counters["pages_per_min"] = r.pagesPerMin;
    state.counters["cpu_s_per_page"] = r.cpuPerPage;
    state.counters["peak_rss_MiB"] = r.peakMiB;
    state.counters["emu_pages_per_min"] = r.emuPagesPerMin;
    state.counters["emu_cpu_s_per_page"] = emu.cpuSeconds / job.pages;
    state.counters["ratio"] = r.ratio;
    state.counters["MB_delivered"] = double(job.bytes) / 1e6;
    state.counters["emu_MB_read"] = double(emu.imageBytes) / 1e6;
    state.counters["plan"] = job.plan;
    state.counters["log_level"] = job.logLevel;
}

void PrintFigureTable(std::ostream& out)
{
    if (Rows().empty())
        return;
    char line[320];
    std::snprintf(line, sizeof line, "\n%-44s %5s %10s %11s %9s %14s %7s %14s %7s\n", "job (median of repetitions)",
                  "runs", "pages/min", "CPU s/page", "peak MiB", "emulator p/min", "ratio", "net emu p/min",
                  "ratio");
    out << line;
    std::snprintf(line, sizeof line, "%-44s %5s %10s %11s %9s %14s %7s %14s %7s\n", "", "", "", "", "",
                  "(in process)", "", "(network)", "");
    out << line;
    for (const auto& [name, rows] : Rows()) {
        // Each column's median is taken separately, so the printed ratio need not equal the
        // quotient of the two printed rates. The line is left open for the network columns.
        std::snprintf(line, sizeof line, "%-44s %5zu %10.0f %11.4f %9.1f %14.0f %7.2f", name.c_str(), rows.size(),
                      Median(rows, &Row::pagesPerMin), Median(rows, &Row::cpuPerPage), Median(rows, &Row::peakMiB),
                      Median(rows, &Row::emuPagesPerMin), Median(rows, &Row::ratio));
        out << line;
        // The first row decides for the whole case, so runs with and without a network replay must
        // not share a name.
        if (!rows.empty() && rows.front().hasNet)
            std::snprintf(line, sizeof line, " %14.0f %7.2f\n", Median(rows, &Row::netEmuPagesPerMin),
                          Median(rows, &Row::netRatio));
        else
            std::snprintf(line, sizeof line, " %14s %7s\n", "-", "-");
        out << line;
    }
    out << "ratio: the emulator's own delivery time for the job's commands / the driver's job time;\n"
           "  (in process): the commands replayed into the device model in process;\n"
           "  (network): the same commands replayed through the network peer on 127.0.0.1 by a bare client\n";
    double load[3] = {0, 0, 0};
    // getloadavg returns how many samples it obtained; with fewer than three the line is omitted.
    if (getloadavg(load, 3) == 3) {
        std::snprintf(line, sizeof line, "load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        out << line;
    }
}
