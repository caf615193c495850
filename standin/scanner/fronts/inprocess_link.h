// The emulated ZOD50 behind one call per command exchange, the shape of a
// driver transport's DoIo: block out, then in-size bytes in or out-size bytes
// out, then the three status bytes. For benchmarks and driver-side adapters
// that need the device without USB or sockets in between.
#ifndef KS_SIM_INPROCESS_LINK_H
#define KS_SIM_INPROCESS_LINK_H

#include <cstdint>
#include <memory>

#include "zod50/scanner_device.h"

namespace emu {

class InProcessLink {
public:
    explicit InProcessLink(std::shared_ptr<zod::ScannerDevice> device);

    // Runs one exchange. inData receives inSize bytes, outData supplies
    // outSize bytes (at most one of the two sizes is non-zero). Returns false
    // when the phase lengths disagree with what the block asks for (the
    // device records a violation) or the device was disconnected.
    bool exchange(const uint8_t block[12], uint8_t* inData, uint32_t inSize, const uint8_t* outData,
                  uint32_t outSize, uint8_t statusOut[3]);

    zod::ScannerDevice& device() { return *device_; }

private:
    std::shared_ptr<zod::ScannerDevice> device_;
};

}  // namespace emu

#endif
