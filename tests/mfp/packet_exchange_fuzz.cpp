// Fuzz target: the packet exchange against a device whose answers come from
// the input (fuzzed_device.h), and the records the driver reads (device
// information, media and light status, raw format, flash information, panel
// information, image data).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/ksmfp_error.h"
#include "protocol/ksmfp_driver.h"
#include "fuzzed_device.h"
#include "usb/usb_io_file.h"

using namespace ksmfp::test;

namespace {

constexpr std::uint64_t kMaxData = kMaxFuzzedData;

void runOne(KSMFP_Driver& d, std::uint8_t op) {
    std::vector<std::uint8_t> buf(kMaxData);
    switch (op % 10) {
        case 0: d.ReadLightStatus(buf.data()); break;
        case 1: {
            KSMFP_MediaStatus m;
            d.ReadMediaStatus(&m);
            break;
        }
        case 2: d.ReadDeviceInformation(buf.data(), 0, 280); break;
        case 3: d.ReadImage(buf.data(), buf.size()); break;
        case 4: d.ReadNVRAM(buf.data(), 0, 128); break;
        case 5: {
            KSMFP_RawFormat f;
            d.ReadRawFormat(&f);
            break;
        }
        case 6: {
            std::uint32_t count = 0;
            d.MFPReadFlashRAMCount(&count);
            std::vector<KSMFP_FlashRAMInformation> entries(count < 64 ? count : 64);
            if (!entries.empty()) d.MFPReadFlashRAMInfoArray(entries.data(), static_cast<std::uint32_t>(entries.size()));
            break;
        }
        case 7: {
            KSMFP_PanelInfo p;
            d.MFPReadPanelInfo(&p);
            break;
        }
        case 8: d.ReadDeviceCapability(buf.data(), 0, 64); break;
        default: d.ReadRawData(0, buf.data(), 4096); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t ops = 1 + data[0] % 4;
    if (size < 1 + ops) return 0;
    FuzzInput in(data + 1 + ops, size - 1 - ops);
    auto state = std::make_shared<ScriptState>();
    answerFrom(in, *state);
    USBIOFile io{0x3F10, 0x0210, std::make_unique<ScriptedLink>(state)};
    io.setReadPauseMs(0);
    KSMFP_Driver driver{&io};
    for (std::size_t i = 0; i < ops; ++i) {
        try {
            runOne(driver, data[1 + i]);
        } catch (const KSMFP_Error&) {
            // a refused answer ends the call; the next one starts afresh
        }
        state->ins.clear();
    }
    return 0;
}
