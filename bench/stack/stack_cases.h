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
};

// Options of every case: the feeder's both sides, colour, 300 dpi, A4.
std::vector<OptionSetting> CaseOptions(const StackCase& c);

// What one run of a case (or of the driver-only baseline) gave.
struct CaseFigures {
    unsigned images = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double openSeconds = -1;    // -1: not opened through SANE
    long peakKiB = 0;
    long emulatorPeakKiB = -1;  // -1: the emulator ran in the same process
};

#endif
