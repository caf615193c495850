// What the benchmark's in-process driver module offers beside the driver's
// own calls: the emulated ZOD50 it reaches, and the driver-only job that is
// the whole-stack benchmark's baseline. Plain C types, since the module is a
// separate copy of the driver and the emulator loaded with dlopen.
#ifndef KS_BENCH_STACK_STACK_MODULE_HOOKS_H
#define KS_BENCH_STACK_STACK_MODULE_HOOKS_H

#include <cstdint>

extern "C" {

struct StackDriverJobFigures {
    unsigned images;
    double seconds;
    double cpuSeconds;
    long peakRssKiB;
    char error[128];
};

// A fresh emulated ZOD50 with `sheets` A4 duplex sheets, offering device
// JPEG or only raw data; the next KSInitializeDriver of the module lists it.
typedef void (*KsBenchUseDevice_t)(unsigned sheets, int jpeg);
// The transfers of the driver-only job: raw colour, the device's JPEG
// passed on as sent, or the device's JPEG with the request the backend
// sends (the driver makes page JPEGs of its own from it).
enum { KS_BENCH_RAW = 0, KS_BENCH_JPEG_AS_SENT = 1, KS_BENCH_JPEG_BACKEND_REQUEST = 2 };
// A driver-only job of A4 300 dpi colour duplex pages from that device.
typedef void (*KsBenchDriverJob_t)(int transfer, StackDriverJobFigures* out);
}

#endif
