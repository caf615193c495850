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
#include "page_consumer.h"
#include "process_figures.h"

struct JobFigures {
    unsigned pages = 0;        // images delivered (front and rear count apart)
    uint64_t bytes = 0;
    double seconds = 0;        // wall time from KSStartJob to KSStopJob
    double cpuSeconds = 0;     // process CPU time over the same span
    std::string error;         // empty when the job ran as expected
    unsigned logLevel = 0;     // the driver log's level during the job (0: off)
    long peakRssKiB = 0;       // the process's peak resident size over the job
    uint32_t plan = 0;         // the job's thread plan, once its first page ended
};

// A4 at 300 dpi, 24-bit colour, duplex from the feeder.
SCANPARAMETER_VER200 A4DuplexColour();

// Runs the job; `atJobStart` runs just before KSStartJob. A consumer, when
// given, sees every page's bytes and handles each page before the next.
JobFigures RunDriverJob(const SCANPARAMETER_VER200& params, const std::function<void()>& atJobStart,
                        PageConsumer* consumer = nullptr);

#endif
