/*
 * Runs one command exchange by direct calls on the device: command, at most one data phase, then
 * status. The result tells whether the phase and length the device announced match the sizes
 * passed in.
 */
#include "fronts/inprocess_link.h"

namespace emu {

InProcessLink::InProcessLink(std::shared_ptr<zod::ScannerDevice> device) : device_(std::move(device)) {}

bool InProcessLink::exchange(const uint8_t block[12], uint8_t* inData, uint32_t inSize, const uint8_t* outData,
                             uint32_t outSize, uint8_t statusOut[3]) {
    // This early return leaves statusOut unwritten.
    if (!device_->countTransfer()) return false;
    zod::ExchangeStart start = device_->command(block, 12);
    // A mismatch does not stop the exchange; the data and status calls still follow, so statusOut
    // is filled.
    bool agreed = true;
    if (inSize > 0) {
        agreed = start.phase == zod::DataPhase::In && start.length == inSize;
        size_t got = device_->dataIn(inData, inSize);
        if (got < inSize) agreed = false;
    } else if (outSize > 0) {
        agreed = start.phase == zod::DataPhase::Out && start.length == outSize;
        device_->dataOut(outData, outSize);
    } else {
        agreed = start.phase == zod::DataPhase::None;
    }
    auto st = device_->status();
    statusOut[0] = st[0];
    statusOut[1] = st[1];
    statusOut[2] = st[2];
    return agreed;
}

}  // namespace emu
