// Fuzzes the ultrasonic sensor's raw data: the first byte picks the size
// the caller asks for, the rest are the device's replies.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device_reply_fuzz_rig.h"
#include "ksapi_peripherals.h"

namespace {
constexpr uint16_t kUltrasonicType = 0x009C;
constexpr DWORD kSizes[8] = {0, 1, 2, 3, 16, 255, 512, 4096};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const DWORD asked = kSizes[data[0] & 7];
    DeviceReplyFuzzRig rig(data + 1, size - 1, {kUltrasonicType});
    if (!rig.Open())
        return 0;
    // Exactly the size asked for, so that a write past it is seen.
    std::vector<BYTE> buffer(asked);
    for (int i = 0; i < 2; ++i)
        KSReadUltraSonicRawData(KS_APPLICATION_ID, rig.Handle(), asked != 0 ? buffer.data() : nullptr, asked);
    return 0;
}
