// The driver as the benchmark loads it in place of the installed one: the
// whole `ksapi` with its transport table pointing at an emulated ZOD50 in
// the same process, so that the backend reaches the device model through
// the driver's transport interface without USB or sockets in between.
#include <cstdio>
#include <cstring>
#include <memory>

#include "job_run.h"
#include "recorded_link.h"
#include "zod50/scanner_device.h"
#include "stack_module_hooks.h"
#include "transport/io_objects.h"
#include "zod50/zod50_options.h"

namespace {

// Device JPEG colour, passed on as the device sent it.
constexpr uint32_t kDeviceJpegColour = 0x03000004;
// Device JPEG colour as the backend asks for it when the device offers JPEG
// (the driver turns the device's JPEG into page JPEGs of its own).
constexpr uint32_t kDeviceJpegDecodedColour = 0x05000004;
constexpr uint16_t kDeviceJpegCompression = 0x84;
// The image-type bytes of the inquiry without the two JPEG bits.
const std::vector<uint8_t> kRawOnlyImageTypes = {0x00, 0x08, 0x97};
constexpr size_t kImageTypeOffset = 51;

struct Table {
    Table() { SetTransportTable(recorded_link::Table()); }
} g_table;

}  // namespace

extern "C" __attribute__((visibility("default"))) void KsBenchUseDevice(unsigned sheets, int jpeg)
{
    emu::zod::Zod50Options o;
    o.sheets = sheets;
    if (!jpeg)
        o.inquiryPatches.emplace_back(kImageTypeOffset, kRawOnlyImageTypes);
    // Listed as the network link lists its scanner: the backend opens the
    // in-process device by its network name, through the listed target.
    recorded_link::Use(std::make_shared<emu::zod::ScannerDevice>(o), nullptr, true);
}

extern "C" __attribute__((visibility("default"))) void KsBenchDriverJob(int transfer, StackDriverJobFigures* out)
{
    SCANPARAMETER_VER200 p = A4DuplexColour();
    if (transfer == KS_BENCH_JPEG_AS_SENT)
        p.ScanMode = kDeviceJpegColour;
    if (transfer == KS_BENCH_JPEG_BACKEND_REQUEST) {
        p.ScanMode = kDeviceJpegDecodedColour;
        p.Compression = kDeviceJpegCompression;
    }
    const JobFigures f = RunDriverJob(p, [] {});
    out->images = f.pages;
    out->seconds = f.seconds;
    out->cpuSeconds = f.cpuSeconds;
    out->peakRssKiB = f.peakRssKiB;
    std::snprintf(out->error, sizeof out->error, "%s", f.error.c_str());
}
