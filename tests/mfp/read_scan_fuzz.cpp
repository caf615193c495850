// Fuzz target: a scan job whose request and image data come from the input.
// The device answers start-up from a fixed profile; every image read gets
// whole, partial, page-ending or arbitrary answers, and the caller reads
// with ReadScan and ReadScanEx in pieces of any size, cancels or stops early.
// Every read must stay inside the caller's buffer and the driver's own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzzed_device.h"
#include "started_device.h"

using namespace ksmfp::test;

namespace {

constexpr std::uint32_t kEndOfPage = 3;
constexpr std::uint16_t kReadImage = 0x1000;

struct Mode {
    BYTE scanMode, bits;
};
constexpr Mode kModes[] = {{0, 1}, {1, 1}, {2, 8}, {4, 24}};
constexpr WORD kResolutions[] = {150, 200, 300, 400, 600, 100, 250};
constexpr BYTE kMethods[] = {0, 1, 4, 5};
constexpr int kReadsAPage = 12;

// The answers to image reads: the whole grant, part of it with the page's
// end, the page's end on the data status, or anything the input says. A
// read asked again after a part with the page's end gets the end alone, as
// the device answers once the page is over.
class ImageAnswers {
public:
    explicit ImageAnswers(FuzzInput& in) : in_(in) {}

    void answer(const SeenCommand& c, ScriptState& s) {
        if (in_.empty() || ended_) {
            ended_ = false;
            s.queue(statusBlock(kEndOfPage, 0, c.checkCode));
            return;
        }
        const auto control = static_cast<std::uint8_t>(in_.take(1));
        if ((control & 3) == 3) {
            answerCommandFrom(in_, c, s);
            return;
        }
        std::uint64_t granted = c.dataSize;
        std::uint32_t commandCode = 0, dataCode = 0;
        if ((control & 3) == 1) {
            granted = in_.take(3) % (c.dataSize + 1);
            commandCode = dataCode = kEndOfPage;
            ended_ = granted < c.dataSize;
        } else if ((control & 3) == 2) {
            dataCode = kEndOfPage;
        }
        const auto fill = static_cast<std::uint8_t>(in_.take(1));
        s.queue(statusBlock(commandCode, granted, c.checkCode));
        if (granted == 0) return;
        s.queue(std::vector<std::uint8_t>(static_cast<std::size_t>(granted), fill));
        s.queue(statusBlock(dataCode, 0, c.checkCode));
    }

private:
    FuzzInput& in_;
    bool ended_ = false;
};

void readPage(CKG10& driver, FuzzInput& in, std::uint64_t region) {
    for (int i = 0; i < kReadsAPage && !in.empty(); ++i) {
        const auto op = static_cast<std::uint8_t>(in.take(1));
        const std::uint64_t size = in.take(3) % (region + region / 4 + 2);
        std::vector<std::uint8_t> buffer(size);
        BOOL ok = TRUE;
        switch (op % 4) {
            case 0: ok = driver.ReadScan(nullptr, buffer.data(), static_cast<DWORD>(size)); break;
            case 3: driver.DoCancel(); [[fallthrough]];
            default: {
                IO_STATUS io {};
                io.pBuffer = buffer.data();
                io.dwRequestedBytes = static_cast<DWORD>(size);
                ok = driver.ReadScanEx(&io);
                if (ok && io.dwEffectiveBytes < size) return;  // the page ended
                break;
            }
        }
        if (!ok) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const Mode mode = kModes[in.take(1) % 4];
    const auto res = static_cast<std::uint8_t>(in.take(1));
    const auto flags = static_cast<std::uint8_t>(in.take(1));
    SCANPARAMETER p {};
    p.ScanMode = mode.scanMode;
    p.BitsPerPixel = mode.bits;
    p.XRes = kResolutions[(res & 15) % 7];
    p.YRes = kResolutions[(res >> 4) % 7];
    p.ScanMethod = kMethods[flags & 3];
    p.ColorFilter = (flags >> 2) & 3;
    if (flags & 16) p.ExtScanParam |= 0x20;     // 600 x 300
    if (flags & 128) p.ExtScanParam |= 0xC000;  // one sheet at a time
    p.PixelNum = static_cast<WORD>(8 + in.take(2) % 600);
    p.LineNum = static_cast<WORD>(1 + in.take(1) % 80);
    p.HTPatternNo = static_cast<BYTE>(in.take(1) % 20);
    const auto pages = static_cast<std::uint8_t>(in.take(1));
    p.byTotalpages = pages >> 4;

    StartedDevice device;
    InfoOptions info;
    if (flags & 32) info.modes = {0, 1, 2, 3, 4, 5};  // the device makes lineart itself
    if (flags & 64) info.lineartBound = 32;
    device.dev.deviceInformation = deviceInformation(info);
    device.dev.answers[0x1004] = std::vector<std::uint8_t>(16, 0);
    device.dev.answers[0x1004][0] = static_cast<std::uint8_t>(in.take(1));  // the feeder's state
    auto startUp = device.dev.state().onCommand;
    ImageAnswers images(in);
    device.dev.state().onCommand = [&images, startUp](const SeenCommand& c, ScriptState& s) {
        if (c.opcode == kReadImage)
            images.answer(c, s);
        else
            startUp(c, s);
    };
    if (!device.start() || !device.driver->SetScanParameter(&p)) return 0;
    CKG10& driver = *device.driver;
    const std::uint64_t region = std::uint64_t(p.PixelNum) * p.BitsPerPixel / 8 * p.LineNum;
    for (int page = 0; page <= (pages & 3); ++page) {
        if (!driver.StartScan()) break;
        readPage(driver, in, region);
        if (!driver.StopScan() || !driver.jobStarted()) break;
    }
    if (driver.jobStarted()) driver.EndScanJob();
    return 0;
}
