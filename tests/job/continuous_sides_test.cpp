// Continuous duplex in end-of-file mode (duplex mode 6), whole jobs through
// the driver's job and page calls against the emulated ZOD50 behind an
// in-process transport, whose image reads follow a script instead of the
// device's sheet. The front device pipe holds one page (cache mode 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "scripted_reads_io.h"
#include "thread_count.h"
#include "transport/io_objects.h"
#include "watchdog.h"

namespace {

namespace zod = emu::zod;

// The image reads in turn: 0 for image data, else the condition that ends
// the read, with half the read valid.
std::vector<uint16_t> g_reads;
size_t g_next = 0;
std::shared_ptr<zod::ScannerDevice> g_device;

// Past the script every read ends its side empty.
bool NextRead(uint8_t* data, uint32_t size, zod::Sense* sense)
{
    std::memset(data, 0x5A, size);
    const bool scripted = g_next < g_reads.size();
    const uint16_t condition = scripted ? g_reads[g_next++] : zod::asc::kEndOfPage;
    *sense = zod::Sense{};
    if (condition == 0)
        return true;
    *sense = zod::Sense::condition(zod::key::kNoSense, condition);
    sense->info = scripted ? size / 2 : 0;
    sense->width = 400;
    sense->height = 600;
    sense->modeBit = 0x10;
    return true;
}

IoObject* Create(KsDrvDeviceInformation* record)
{
    IoObject* io = new ScriptedReadsIo(g_device, NextRead);
    io->InitializeDevice(record);
    return io;
}

const IoObjectsRow kTable[] = {{ListOneZod50, Create}, {nullptr, nullptr}};

// Every page of the job until one fails or reports an error, then the job
// end; the status codes of all pages in order.
std::vector<int64_t> RunJob(const std::vector<uint16_t>& reads)
{
    zod::Zod50Options o;
    o.sheets = 2;
    o.sheetWidth = kScriptedSheetWidth;
    o.sheetLength = 48;
    o.duplexMode = 6;
    g_device = std::make_shared<zod::ScannerDevice>(o);
    g_reads = reads;
    g_next = 0;
    SetTransportTable(kTable);
    std::vector<int64_t> statuses;
    DWORD handle = 0;
    EXPECT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    SCANPARAMETER_VER200 p = ScriptedJobRequest(false, 4);
    EXPECT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    EXPECT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0);
    KsJobClient client(handle);
    client.blockSize = 0;
    client.Attach();
    EXPECT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    for (int page = 0; page < 6; ++page) {
        ClientPage got;
        const bool started = ScanWholePage(client, &got);
        statuses.insert(statuses.end(), got.statuses.begin(), got.statuses.end());
        const bool failed = std::any_of(got.statuses.begin(), got.statuses.end(),
                                        [](int64_t c) { return c != -2022 && c != -2038; });
        if (!started || !got.ended || failed)
            break;
    }
    KSStopJob(KS_APPLICATION_ID, client.handle());
    KSTerminateDriver(KS_APPLICATION_ID);
    SetTransportTable(nullptr);
    g_device.reset();
    return statuses;
}

constexpr uint16_t kData = 0, kEop = zod::asc::kEndOfPage, kEof = zod::asc::kEndOfData;

// An end of file on the rear side hands the stream back to the front, and
// the front side then ends a second time in the same sheet: a page the
// page reader takes only after a rear page that never comes, while the
// device reader waits for that page to be taken before it reads on. The
// job ends with the broken stream's error instead.
TEST(ContinuousEndOfFileDuplex, AFrontSideEndingTwiceInOneSheetEndsTheJob)
{
    Watchdog dog(150, "continuous end-of-file duplex job");
    const int before = ThreadCount();
    const std::vector<int64_t> statuses =
        RunJob({kData, kEop, kData, kEof, kData, kEop, kData, kEof, kData, kEop, kData, kEop});
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), -2999), statuses.end());
    for (int i = 0; ThreadCount() != before && i < 500; ++i)
        usleep(20000);
    EXPECT_EQ(ThreadCount(), before);
}

}  // namespace
