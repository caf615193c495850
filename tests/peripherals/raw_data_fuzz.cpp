// Fuzzes the raw-data replies: the result of the control exchange, from
// which the flash-RAM line size comes, and the raw data that the flash-RAM
// and raw-data reads take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device_reply_fuzz_rig.h"
#include "ksapi_interface.h"
#include "ksapi_peripherals.h"

namespace {
constexpr uint16_t kControlResultType = 0x0099;
constexpr uint16_t kRawDataType = 0x009A;
constexpr size_t kSettings = 4;  // sensor byte, raw-data mode, read length
constexpr uint32_t kMaxLength = 8192;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kSettings)
        return 0;
    DeviceReplyFuzzRig rig(data + kSettings, size - kSettings, {kControlResultType, kRawDataType});
    if (!rig.Open())
        return 0;
    // The stored control record decides how the line size is scaled.
    RAWDATACONTROL_VER200 control;
    std::memset(&control, 0, sizeof(control));
    control.Version = 200;
    control.Data[20 - 2] = data[0];
    control.Data[21 - 2] = data[1];
    KSSendRawDataControl(KS_APPLICATION_ID, rig.Handle(), &control);
    KSShadingCalibration(KS_APPLICATION_ID, rig.Handle(), data[2]);
    FLASHRAMINFO_VER200 info;
    if (KSReadFlashRAMInfo(KS_APPLICATION_ID, rig.Handle(), &info) == 0 &&
        (info.Version != 200 || info.Size != sizeof(info) || info.LineSize > 0xFFFFu * 3))
        std::abort();
    // Buffers exactly as long as asked, so that a write past them shows.
    const uint32_t length = ((uint32_t(data[2]) << 8) | data[3]) % (kMaxLength + 1);
    std::vector<uint8_t> flash(length);
    KSReadFlashRAMData(KS_APPLICATION_ID, rig.Handle(), flash.data(), length);
    std::vector<uint8_t> raw(length);
    KSReadRawData(KS_APPLICATION_ID, rig.Handle(), raw.data(), length);
    return 0;
}
