// One whole scan job through the driver's calls, as a frontend runs it:
// open the device, set the parameters, then KSStartJob, KSStartScan ...
// KSStopScan per page until the feeder is empty, KSStopJob. The pages'
// bytes are counted, not kept, so memory does not follow the page count.
#ifndef KS_BENCH_JOB_JOB_RUN_H
#define KS_BENCH_JOB_JOB_RUN_H

#include <cstdint>
#include <functional>
#include <string>

#include "ksapi_interface.h"

struct JobFigures {
    unsigned pages = 0;        // images delivered (front and rear count apart)
    uint64_t bytes = 0;
    double seconds = 0;        // wall time from KSStartJob to KSStopJob
    double cpuSeconds = 0;     // process CPU time over the same span
    std::string error;         // empty when the job ran as expected
};

// A4 at 300 dpi, 24-bit colour, duplex from the feeder.
SCANPARAMETER_VER200 A4DuplexColour();

// Runs the job; `atJobStart` runs just before KSStartJob.
JobFigures RunDriverJob(const SCANPARAMETER_VER200& params, const std::function<void()>& atJobStart);

// Process CPU seconds (user and system) and peak resident KiB so far.
double ProcessCpuSeconds();
long PeakRssKiB();

#endif
