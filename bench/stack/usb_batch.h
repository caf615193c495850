// A scanimage batch from the emulated ZOD50 on the USB front, both as
// processes of their own: the launcher (kestova-scanner-sim) with the
// device model behind umockdev, and scanimage with the installed backend.
// umockdev moves about 25 MB/s, so the batch runs at a low resolution; it
// is there for the two processes' peak memory against the batch's length.
#ifndef KS_BENCH_STACK_USB_BATCH_H
#define KS_BENCH_STACK_USB_BATCH_H

#include <string>

struct UsbBatchFigures {
    unsigned images = 0;
    double seconds = 0;
    long launcherPeakKiB = 0;
    long scanimagePeakKiB = 0;
    std::string error;
};

UsbBatchFigures RunUsbBatch(const std::string& prefix, unsigned sheets, unsigned dpi);

#endif
