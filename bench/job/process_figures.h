// CPU time and peak memory of a process, for the benchmarks' tables.
#ifndef KS_BENCH_JOB_PROCESS_FIGURES_H
#define KS_BENCH_JOB_PROCESS_FIGURES_H

#include <sys/types.h>

// Process CPU seconds (user and system) of this process, or of another one
// of the user's (every thread, not its children); 0 when it cannot be read.
double ProcessCpuSeconds();
double ProcessCpuSeconds(pid_t pid);
// A process's peak resident KiB since its last reset (the start of the
// last job), so that runs of different lengths can be set side by side;
// 0 when it cannot be read.
long PeakRssKiB(pid_t pid = 0);
// The resident KiB now.
long RssKiB(pid_t pid = 0);
void ResetPeakRss(pid_t pid = 0);

#endif
