// The cases of the whole-stack benchmark and the figures each one gives.
#ifndef KS_BENCH_STACK_STACK_CASES_H
#define KS_BENCH_STACK_STACK_CASES_H

#include <string>
#include <vector>

#include "sane_job.h"

enum class Front { InProcess, NetworkLink };

struct StackCase {
    std::string name;
    Front front;
    bool jpeg;          // the device offers JPEG (the backend then asks for it)
    bool processingOff;
    unsigned sheets;
    bool libraryOff = false;  // only the image library's crop and deskew off
    unsigned dpi = 300;       // the asked resolution
    bool descreen = false;    // then the device scans at twice the resolution
};

// Options of every case: the feeder's both sides, colour, A4, at the
// case's resolution.
std::vector<OptionSetting> CaseOptions(const StackCase& c);

// What one run of a case (or of the driver-only baseline) gave.
struct CaseFigures {
    unsigned images = 0;
    uint64_t bytes = 0;  // of the images, as SANE handed them on
    double seconds = 0;
    double cpuSeconds = 0;
    double openSeconds = -1;    // -1: not opened through SANE
    long peakKiB = 0;
    long emulatorPeakKiB = -1;  // -1: the emulator ran in the same process
    double emulatorCpuSeconds = -1;  // the launcher's, already in cpuSeconds; -1: in process
    long startKiB = 0;          // resident at the job's start
};

#endif
