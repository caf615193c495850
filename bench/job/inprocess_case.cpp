/*
 * Runs a driver job against an emulated device while recording its exchanges, then replays them
 * into a second, fresh device with the same options for comparison. The recording stays in a
 * static map under the case's name, where later benchmarks can find it.
 */
#include "inprocess_case.h"

#include <map>
#include <memory>

#include "job_report.h"
#include "replay.h"
#include "zod50/scanner_device.h"
#include "transport/io_objects.h"

Recording& RecordingOf(const std::string& name)
{
    static std::map<std::string, Recording> recordings;
    return recordings[name];
}

void RunInProcessCase(benchmark::State& state, const JobCase& c)
{
    SetTransportTable(recorded_link::Table());
    for (auto _ : state) {
        Recording& rec = RecordingOf(c.name);
        recorded_link::Use(std::make_shared<emu::zod::ScannerDevice>(c.device), &rec.exchanges);
        std::string startError;
        const JobFigures job = RunDriverJob(
            c.request,
            [&] {
                // Marks how many exchanges preceded the job, so the replay can tell set-up from
                // the job itself.
                rec.jobStart = rec.exchanges.size();
                if (c.atJobStart)
                    startError = c.atJobStart();
            },
            c.consumer);
        recorded_link::Use(nullptr, nullptr);
        const ReplayFigures emu =
            Replay(std::make_shared<emu::zod::ScannerDevice>(c.device), rec.exchanges, rec.jobStart);
        state.SetIterationTime(job.seconds);
        if (!startError.empty()) {
            state.SkipWithError(startError.c_str());
            // Failures leave by break, not return, so that the transport table is still reset
            // below.
            break;
        }
        if (c.plan != 0 && job.plan != c.plan) {
            state.SkipWithError(("thread plan " + std::to_string(job.plan) + ", not " + std::to_string(c.plan)).c_str());
            break;
        }
        if (!CheckJob(state, job, emu, c.pages))
            break;
        ReportJob(state, c.name, job, emu);
    }
    SetTransportTable(nullptr);
}
