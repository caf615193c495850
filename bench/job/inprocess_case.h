// One job case through the emulated ZOD50's in-process front, and the
// recording of its commands that the emulator replays for its own
// delivery rate (and that the network case compares its commands with).
#ifndef KS_BENCH_JOB_INPROCESS_CASE_H
#define KS_BENCH_JOB_INPROCESS_CASE_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "job_run.h"
#include "recorded_link.h"
#include "zod50/zod50_options.h"

struct Recording {
    std::vector<RecordedExchange> exchanges;
    size_t jobStart = 0;  // where KSStartJob began
};

// The recording of the last in-process run of the case `name`.
Recording& RecordingOf(const std::string& name);

// What a case runs: the device, the request and what the application does.
struct JobCase {
    std::string name;  // the table row, and the recording's key
    emu::zod::Zod50Options device;
    SCANPARAMETER_VER200 request;
    unsigned pages = 0;
    PageConsumer* consumer = nullptr;
    uint32_t plan = 0;  // the thread plan the case must run (0: any)
    std::function<std::string()> atJobStart;  // a check; an error text fails the case
};

// Runs the case for every iteration and reports it against its replay.
void RunInProcessCase(benchmark::State& state, const JobCase& c);

#endif
