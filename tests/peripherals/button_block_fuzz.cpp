// Fuzzes the push-button block a device in bulk button mode sends: the
// record the caller gets is built from it.
#include <cstddef>
#include <cstdint>

#include "device_reply_fuzz_rig.h"
#include "ksapi_peripherals.h"

namespace {
constexpr uint16_t kButtonBlockType = 0x00A1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DeviceReplyFuzzRig rig(data, size, {kButtonBlockType});
    if (!rig.Open())
        return 0;
    // A record of the driver's, then the caller's own one filled again.
    void* record = nullptr;
    if (KSReadPushButton(KS_APPLICATION_ID, rig.Handle(), &record) == 0 && record != nullptr) {
        KSReadPushButton(KS_APPLICATION_ID, rig.Handle(), &record);
        KSMemFree(KS_APPLICATION_ID, record);
    }
    return 0;
}
