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
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

#include "../stages/link_io.h"
#include "ks_build_settings.h"
#include "ks_job_client.h"
#include "thread_count.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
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

// Every exchange but the image reads, and the sense data of their
// conditions, goes to the emulated device.
class ScriptedReadsIo : public LinkIo {
public:
    using LinkIo::LinkIo;

    bool DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize) override
    {
        uint8_t status[3] = {command[1], command[2], 0};
        const bool imageRead = command[0] == 0xA8 && command[3] == 0 && command[4] == 0;
        if (imageRead && g_script != nullptr) {
            m_sense = g_script->Next(data, inSize);
            m_pending = m_sense.isCondition();
            status[2] = m_pending ? 2 : 0;
            return HandleStatusBlock(command, status);
        }
        if (command[0] == 0xE3 && m_pending) {
            const std::array<uint8_t, 44> sense = m_sense.encode(uint16_t((command[1] << 8) | command[2]));
            std::memcpy(data, sense.data(), std::min<size_t>(inSize, sense.size()));
            m_pending = false;
            return HandleStatusBlock(command, status);
        }
        exchanges.clear();  // the base keeps every exchange for tests that look at them
        return LinkIo::DoIo(command, data, inSize, outSize);
    }

private:
    zod::Sense m_sense;
    bool m_pending = false;
};

void List(KsDrvDeviceInformation** list, uint32_t* count)
{
    *list = new KsDrvDeviceInformation[1];
    KsDrvDeviceInformation& r = (*list)[0];
    std::memset(&r, 0, sizeof(r));
    r.LinkType = KS_LINK_USB;
    r.InformationBlock.USB.wVID = KS_USB_VENDOR_ID;
    r.InformationBlock.USB.wPID = KS_USB_PRODUCT_ZOD50;
    std::strcpy(r.szVendorName, "Kestova");
    std::strcpy(r.szModelName, "ZOD50");
    std::strcpy(r.szSerialNumber, "ZOD50EMU0001");
    r.byBulkInEndpoint = 0x81;
    r.byBulkOutEndpoint = 0x02;
    r.dwBulkMaxTransferSize = 131072;
    *count = 1;
}

IoObject* Create(KsDrvDeviceInformation* record)
{
    IoObject* io = new ScriptedReadsIo(g_device);
    io->InitializeDevice(record);
    return io;
}

const IoObjectsRow kTable[] = {{List, Create}, {nullptr, nullptr}};

constexpr uint32_t kSheetWidth = 600, kSheetLength = 900;
constexpr uint16_t kRes = 100;

// The job's control mode: per page (1), pages of fixed length padded to
// their size (2), continuous scanning (4), alone or together.
uint16_t ControlMode(bool pageMode, uint8_t modeByte)
{
    const bool continuous = (modeByte & 8) != 0;
    const bool fixedLength = (modeByte & 16) != 0;
    return uint16_t((continuous ? 4 : pageMode ? 1 : 0) | (fixedLength ? 2 : 0));
}

SCANPARAMETER_VER200 Request(bool jpeg, uint16_t ctrlMode)
{
    SCANPARAMETER_VER200 p;
    std::memset(&p, 0, sizeof(p));
    p.Version = 200;
    p.Size = sizeof(p);
    p.BaseRes = 300;
    p.Width = kSheetWidth;
    p.Length = kSheetLength;
    p.XRes = p.YRes = kRes;
    p.PixelNum = kSheetWidth * kRes / 300 / 32 * 32;
    p.LineNum = kSheetLength * kRes / 300 / 16 * 16;
    p.BitsPerPixel = 8;
    p.BytesPerLine = p.PixelNum;
    p.ScanMode = jpeg ? 0x06000002 : 2;
    p.Compression = jpeg ? 0x84 : 0;
    p.ScanMethod = 4;
    p.CtrlMode = ctrlMode;
    p.CacheMode = 1;
    p.CacheSize = 1;
    return p;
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
    o.sheetWidth = kSheetWidth;
    o.sheetLength = 48;
    o.duplexMode = mode;
    g_device = std::make_shared<zod::ScannerDevice>(o);
    ReadScript script;
    script.in = Input{data + 2, size - 2};
    g_script = &script;
    SetTransportTable(kTable);
    const int before = ThreadCount();
    RunJob(Request((flags & 1) != 0, ControlMode((flags & 2) != 0, data[0])), (flags & 4) != 0 ? 1 + (flags >> 4) : 0);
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
