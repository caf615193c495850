// Fuzzes the imprinter's status and information replies: the probe of the
// first open (presence, head, information block) and the ability call that
// reads the information again and builds its record from both.
#include <cstddef>
#include <cstdint>

#include "device_reply_fuzz_rig.h"
#include "imprinter/imprinter_blocks.h"
#include "ksapi_peripherals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DeviceReplyFuzzRig rig(data, size, {KS_IMPRINTER_STATUS_TYPE, KS_IMPRINTER_INFO_TYPE});
    if (!rig.Open())
        return 0;
    for (int i = 0; i < 2; ++i) {
        void* record = nullptr;
        if (KSGetImprinterAbility(KS_APPLICATION_ID, rig.Handle(), &record) == 0)
            KSMemFree(KS_APPLICATION_ID, record);
    }
    return 0;
}
