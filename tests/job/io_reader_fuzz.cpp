// Fuzzes the device reader's page loop: whole jobs through the driver's
// job and page calls against the emulated ZOD50 behind an in-process
// transport, whose image reads are answered from the input instead of by
// the device: image data, and conditions with their sense data (end of
// page, end of data, end of scan, blank page, multi-feed, skew, jam, a
// hardware cancel) with fuzzed valid counts and page geometry, in jobs
// read page by page or continuously, of variable or fixed page length.
// Every other command goes to the emulated device, which reports the
// duplex mode the input picks. The front device pipe holds at most one page (cache mode 1),
// so a page the reader's count lost or counted twice stalls the job: every
// job must end, and leave no thread behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "thread_count.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "scripted_reads_io.h"
#include "transport/io_object.h"
#include "transport/io_objects.h"
#include "zod50/scanner_device.h"
#include "zod50/sense_data.h"

namespace {

namespace zod = emu::zod;

struct Input {
    const uint8_t* p = nullptr;
    size_t n = 0;
    uint8_t Byte() { return n != 0 ? (--n, *p++) : 0; }
};

// Image bytes of a fixed pattern, copied rather than computed byte by byte:
// a read is up to the transfer size, and a loop of the fuzzer's own
// instrumented code over it took most of each input's time.
void FillPattern(uint8_t* data, uint32_t size)
{
    static const std::vector<uint8_t> pattern = [] {
        std::vector<uint8_t> p(256);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = uint8_t(i * 7 + 1);
        return p;
    }();
    for (uint32_t at = 0; at < size; at += uint32_t(pattern.size()))
        std::memcpy(data + at, pattern.data(), std::min<size_t>(pattern.size(), size - at));
}

// The image reads' answers, one record (3 bytes) a read.
struct ReadScript {
    Input in;
    bool sawEnd = false;  // a read has ended a page since the last data

    // Fills `data` and gives the sense of a condition (none: good status).
    zod::Sense Next(uint8_t* data, uint32_t size)
    {
        FillPattern(data, size);
        zod::Sense s;
        if (in.n < 3) {
            // The input is used up: every further read ends its side empty.
            s = zod::Sense::condition(zod::key::kNoSense, zod::asc::kEndOfPage);
            return s;
        }
        const uint8_t kind = in.Byte();
        const uint8_t a = in.Byte(), b = in.Byte();
        static const uint16_t kConditions[] = {zod::asc::kEndOfPage, zod::asc::kEndOfData,
                                               zod::asc::kEndOfScan, 0x8021,
                                               zod::asc::kMultifeed, zod::asc::kEndOfPageMultifeed,
                                               zod::asc::kSkew,      zod::asc::kPaperJam};
        if ((kind & 0x80) == 0)
            return s;  // plain image data
        if ((kind & 0x70) == 0x70) {
            s = zod::Sense::condition(zod::key::kAborted, 0);
        } else {
            s = zod::Sense::condition(zod::key::kNoSense, kConditions[kind & 7]);
        }
        // The valid count: none, all, a fraction of the read, or more than it.
        switch ((kind >> 3) & 3) {
        case 0: s.info = 0; break;
        case 1: s.info = size; break;
        case 2: s.info = uint32_t(uint64_t(size) * a / 256); break;
        default: s.info = size + a; break;
        }
        s.width = (kind & 0x40) != 0 ? uint32_t(a) * 8 : 400;
        s.height = (kind & 0x40) != 0 ? uint32_t(b) * 4 : 600;
        s.size = uint32_t(b) << 10;
        s.modeBit = 0x10;
        return s;
    }
};

ReadScript* g_script = nullptr;
std::shared_ptr<zod::ScannerDevice> g_device;

// The input answers the image reads while a job runs.
bool ScriptAnswer(uint8_t* data, uint32_t size, zod::Sense* sense)
{
    if (g_script == nullptr)
        return false;
    *sense = g_script->Next(data, size);
    return true;
}

IoObject* Create(KsDrvDeviceInformation* record)
{
    IoObject* io = new ScriptedReadsIo(g_device, ScriptAnswer);
    io->InitializeDevice(record);
    return io;
}

const IoObjectsRow kTable[] = {{ListOneZod50, Create}, {nullptr, nullptr}};

// The job's control mode: per page (1), pages of fixed length padded to
// their size (2), continuous scanning (4), alone or together.
uint16_t ControlMode(bool pageMode, uint8_t modeByte)
{
    const bool continuous = (modeByte & 8) != 0;
    const bool fixedLength = (modeByte & 16) != 0;
    return uint16_t((continuous ? 4 : pageMode ? 1 : 0) | (fixedLength ? 2 : 0));
}

void RunJob(const SCANPARAMETER_VER200& request, int cancelAt)
{
    DWORD handle = 0;
    if (KSInitializeDriver(KS_APPLICATION_ID) != 0)
        return;
    SCANPARAMETER_VER200 p = request;
    if (KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle) == 0 &&
        KSSetParameter(KS_APPLICATION_ID, &handle, &p) == 0) {
        KsJobClient client(handle);
        client.blockSize = 0;
        client.cancelAfterBlocks = cancelAt;
        client.skewIsMessage = false;  // ExtParam0 0: a skew fails its page
        client.Attach();
        if (KSStartJob(KS_APPLICATION_ID, client.handle()) == 0) {
            for (int page = 0; page < 12; ++page) {
                ClientPage got;
                if (!ScanWholePage(client, &got) || !got.ended)
                    break;
            }
            KSStopJob(KS_APPLICATION_ID, client.handle());
        }
    }
    KSTerminateDriver(KS_APPLICATION_ID);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: the duplex mode (low three bits), continuous scanning (8)
    // and pages of fixed length (16). Second: JPEG (1), page mode (2) and a
    // cancel from the callback (4) at a block (high four bits).
    const int mode = data[0] % 8;
    const uint8_t flags = data[1];
    zod::Zod50Options o;
    // The device's own sheet is never read (the input answers the image
    // reads): a short one keeps its rendering cheap.
    o.sheets = 2;
    o.sheetWidth = kScriptedSheetWidth;
    o.sheetLength = 48;
    o.duplexMode = mode;
    g_device = std::make_shared<zod::ScannerDevice>(o);
    ReadScript script;
    script.in = Input{data + 2, size - 2};
    g_script = &script;
    SetTransportTable(kTable);
    const int before = ThreadCount();
    RunJob(ScriptedJobRequest((flags & 1) != 0, ControlMode((flags & 2) != 0, data[0])), (flags & 4) != 0 ? 1 + (flags >> 4) : 0);
    SetTransportTable(nullptr);
    g_script = nullptr;
    g_device.reset();
    // The job's threads are all joined once the driver has ended; a joined
    // thread may stay listed for a moment while the system reaps it.
    for (int i = 0; ThreadCount() != before; ++i) {
        if (i == 100)
            std::abort();
        usleep(20000);
    }
    return 0;
}
