// One scan batch through the backend's SANE entry points, as scanimage
// --batch runs it: sane_open, the options, then sane_start and sane_read in
// 32 KiB pieces page after page until the feeder is empty, sane_cancel and
// sane_close. The bytes are counted, not kept.
#ifndef KS_BENCH_STACK_SANE_JOB_H
#define KS_BENCH_STACK_SANE_JOB_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Option name and value as scanimage takes them ("no", "None", "210").
using OptionSetting = std::pair<std::string, std::string>;

struct SaneJobFigures {
    unsigned images = 0;
    uint64_t bytes = 0;
    double openSeconds = 0;  // sane_open alone
    double seconds = 0;      // from the first sane_start to the end of the last page
    double cpuSeconds = 0;   // process CPU over the same span
    double peerCpuSeconds = 0;  // the peer process's CPU over the same span
    long startRssKiB = 0;    // the process's resident size at the open
    long peakRssKiB = 0;     // the process's peak resident size from the open on
    std::string error;
};

// `peer`: a process of the job's besides this one (the emulator's launcher
// on the network link), or 0.
SaneJobFigures RunSaneJob(const std::string& device, const std::vector<OptionSetting>& options, pid_t peer = 0);

#endif
