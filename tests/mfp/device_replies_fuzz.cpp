// Fuzz target: the device class's calls that read a reply of the device
// outside a scan: the feeder and light status, the raw format and raw lines
// (with their statistics), the flash areas and their data, the copy settings
// and the backup of copy and print data. The device starts up from a fixed
// profile; from then on every command is answered from the input
// (fuzzed_device.h). The input starts with the calls: a kind byte and a
// 16-bit argument each.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzzed_device.h"
#include "started_device.h"

using namespace ksmfp::test;

namespace {

struct Call {
    std::uint8_t kind;
    std::uint16_t argument;
};

void rawCall(CKG10& driver, const Call& c) {
    if (c.kind & 0x80) {
        SetRawDataControl control {};
        control.resolution = 300;
        control.rExposure = control.gExposure = control.bExposure = 1;
        control.RawDataMode = static_cast<BYTE>(c.argument & 3);
        driver.SendRawDataControl(&control);
    }
    FLASHRAMINFO info;
    driver.ReadFlashRAMInfo(&info);
}

void flashAreaCall(CKG10& driver, const Call& c) {
    if (c.kind & 0x80) {
        std::vector<std::uint8_t> buffer(c.argument);
        driver.MFPReadFlashRAMData(0x1000, buffer.data(), c.argument);
        return;
    }
    KS_FlashRAMInformation info {};
    info.Type = c.argument & 15;
    driver.MFPReadFlashRAMInfo(&info);
}

void run(CKG10& driver, const Call& c) {
    std::vector<std::uint8_t> buffer(c.argument);
    const auto size = static_cast<DWORD>(buffer.size());
    BYTE status = 0;
    switch (c.kind % 8) {
        case 0: driver.GetADFStatus(&status); break;
        case 1: driver.GetLightStatus(&status); break;
        case 2: rawCall(driver, c); break;
        case 3: driver.ReadFlashRAMData(buffer.data(), size, 0); break;
        case 4: {
            RAWDATAINFO info {};
            info.RawDataType = static_cast<BYTE>(c.argument);
            driver.GetRawDataInfo(&info);
            break;
        }
        case 5: driver.ReadMFPSetting(buffer.data(), size, static_cast<BYTE>(c.kind >> 4) & 3); break;
        case 6:
            if (c.kind & 0x80) {
                driver.ReadBackupData(buffer.data(), size);
            } else {
                KSMFP_BackupInfo info;
                driver.ReadBackupInfo(&info);
            }
            break;
        default: flashAreaCall(driver, c); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    std::vector<Call> calls(1 + in.take(1) % 4);
    for (Call& c : calls) {
        c.kind = static_cast<std::uint8_t>(in.take(1));
        c.argument = static_cast<std::uint16_t>(in.take(2));
    }
    StartedDevice device;
    if (!device.start()) return 0;
    answerFrom(in, device.dev.state());
    for (const Call& c : calls) run(*device.driver, c);
    return 0;
}
