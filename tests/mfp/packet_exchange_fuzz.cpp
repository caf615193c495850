// Fuzz target: the packet exchange against a device whose answers come from
// the input. Each command gets a status block with the command's own check
// code (unless the input asks for another), so that the fuzzer reaches what
// lies behind it: granted sizes, status codes, data of any length, and the
// records the driver reads (device information, media and light status,
// raw format, flash information, panel information, image data).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/ksmfp_error.h"
#include "protocol/ksmfp_driver.h"
#include "scripted_link.h"
#include "usb/usb_io_file.h"

using namespace ksmfp::test;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t take(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t(at_ < size_ ? data_[at_++] : 0) << (8 * i);
        return v;
    }
    bool empty() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr std::uint64_t kMaxData = 1 << 16;

void answerFrom(Input& in, ScriptState& st) {
    st.onCommand = [&in](const SeenCommand& c, ScriptState& s) {
        if (in.empty()) return;  // the device stays silent: a time-out
        const std::uint8_t control = static_cast<std::uint8_t>(in.take(1));
        const std::uint32_t code = (control & 3) ? static_cast<std::uint32_t>(in.take(4)) : 0;
        const std::uint64_t granted = (control & 4) ? in.take(8) : c.dataSize;
        const std::uint32_t check = (control & 8) ? static_cast<std::uint32_t>(in.take(4)) : c.checkCode;
        s.queue(statusBlock(code, granted, check, (control & 64) ? "VAZX" : "VAZU"));
        if (!(c.opcode & 0x1000)) return;
        const std::uint64_t length = (control & 16) ? in.take(2) : std::min<std::uint64_t>(granted, kMaxData);
        std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
        for (auto& b : data) b = static_cast<std::uint8_t>(in.take(1));
        s.queue(std::move(data));
        s.queue(statusBlock((control & 32) ? static_cast<std::uint32_t>(in.take(4)) : 0, 0, c.checkCode));
    };
    st.onData = [](const std::vector<std::uint8_t>&, ScriptState& s) {
        const auto cmds = s.commands();
        if (!cmds.empty()) s.queue(statusBlock(0, 0, cmds.back().checkCode));
    };
}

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
    Input in(data + 1 + ops, size - 1 - ops);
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
