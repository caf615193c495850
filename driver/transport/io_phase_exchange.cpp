// The command exchange shared by links that relay each USB transfer on its own.
#include "transport/io_object.h"

#include "log/driver_log.h"

namespace {
constexpr uint32_t kStatusSize = 3;
}

bool IoObject::ExchangeInPhases(const PhaseTransfers& link, uint8_t* command, uint8_t* data, uint32_t inSize,
                                uint32_t outSize, bool* transferFailed)
{
    DbgPrintf(2, "IO Send command 12 bytes");
    if (!link.controlOut(command, KS_COMMAND_BLOCK_SIZE)) {
        DbgPrintf(1, "DoIo: Write command error");
        return false;
    }
    bool dataOk = true;
    if (inSize > 0) {
        DbgPrintf(2, "IO total need to receive data %d bytes", static_cast<int>(inSize));
        if (!link.bulkIn(data, inSize)) {
            DbgPrintf(1, "DoIo : Read data error");
            return false;
        }
        // The status is still read after a mismatch, so the link stays in step.
        dataOk = CheckDataControlID(command, data, inSize);
    } else if (outSize > 0) {
        DbgPrintf(2, "IO send data %d bytes", static_cast<int>(outSize));
        if (!link.bulkOut(data, outSize)) {
            DbgPrintf(1, " DoIO: Write data error");
            return false;
        }
    }
    DbgPrintf(2, "IO receieve status 3 bytes");
    uint8_t status[kStatusSize] = {};
    if (!link.bulkIn(status, kStatusSize)) {
        DbgPrintf(1, "DoIO: Read status from error");
        return false;
    }
    *transferFailed = false;
    return dataOk && HandleStatusBlock(command, status);
}
