// The emulator's own delivery rate: a recorded command sequence played
// straight into a fresh device through its in-process link, no driver.
#ifndef KS_BENCH_JOB_REPLAY_H
#define KS_BENCH_JOB_REPLAY_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "recorded_link.h"
#include "zod50/scanner_device.h"

struct ReplayFigures {
    double seconds = 0;       // wall time of the exchanges from `timedFrom` on
    double cpuSeconds = 0;
    uint64_t imageBytes = 0;  // bytes asked for by image reads in that span
    size_t exchanges = 0;
    std::string error;        // the first exchange the device refused
};

// Whether the exchange reads image data (its size counts as image bytes).
bool IsImageRead(const RecordedExchange& ex);

// Plays `record` into `device`; exchanges before `timedFrom` (opening and
// parameters) run untimed so the timed span matches the driver's job span.
ReplayFigures Replay(std::shared_ptr<emu::zod::ScannerDevice> device, const std::vector<RecordedExchange>& record,
                     size_t timedFrom);

#endif
