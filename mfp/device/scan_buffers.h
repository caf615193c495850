// The buffers of a scan job: the driver buffer (one chunk of device lines),
// the conversion window (the previous chunk and the newest one side by
// side) and, for interlaced duplex, the rear side of the sheet. Freeing is
// idempotent, so a job that is ended twice frees nothing twice.
#ifndef KSMFP_SCAN_BUFFERS_H
#define KSMFP_SCAN_BUFFERS_H

#include <cstdint>
#include <vector>

namespace ksmfp {

struct ScanBuffers {
    std::vector<std::uint8_t> driver;
    std::vector<std::uint8_t> conversion;
    std::vector<std::uint8_t> rear;
    std::uint64_t rearFill = 0;
    std::uint64_t rearRead = 0;
    // One converted line waiting to be handed out, when the caller's buffer
    // had room for only a part of it.
    std::vector<std::uint8_t> carry;
    std::uint64_t carryOffset = 0;

    std::uint64_t carryLeft() const { return carry.size() - carryOffset; }
    void dropCarry() {
        carry.clear();
        carryOffset = 0;
    }
    void freeAll() {
        std::vector<std::uint8_t>().swap(driver);
        std::vector<std::uint8_t>().swap(conversion);
        std::vector<std::uint8_t>().swap(rear);
        std::vector<std::uint8_t>().swap(carry);
        rearFill = rearRead = carryOffset = 0;
    }
};

}  // namespace ksmfp

#endif
