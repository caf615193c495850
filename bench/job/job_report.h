// The figures of one benchmark case: the counters Google Benchmark prints
// per repetition, and a table of the medians of every case at the end.
#ifndef KS_BENCH_JOB_JOB_REPORT_H
#define KS_BENCH_JOB_JOB_REPORT_H

#include <benchmark/benchmark.h>

#include <ostream>
#include <string>

#include "job_run.h"
#include "replay.h"

// False (and the repetition marked as failed) when the job or its replay
// went wrong or the job delivered another number of pages.
bool CheckJob(benchmark::State& state, const JobFigures& job, const ReplayFigures& emu, unsigned pages);
// Sets the counters and keeps the figures for the table under `row`.
// `emu` is the replay in process; a network job also gives `netEmu`, the
// replay through the network peer, and is set against both.
void ReportJob(benchmark::State& state, const std::string& row, const JobFigures& job, const ReplayFigures& emu,
               const ReplayFigures* netEmu = nullptr);
// One line per row: pages per minute, CPU seconds per page, peak memory,
// the emulator's rates and the ratios, each the median of its repetitions,
// then the load average.
void PrintFigureTable(std::ostream& out);

#endif
