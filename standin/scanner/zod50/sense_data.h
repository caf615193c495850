// The sense data a device returns to REQUEST SENSE: key, ASC/ASCQ, the
// valid byte count of an ending read and the geometry of the page that ended.
#ifndef KS_SIM_SENSE_DATA_H
#define KS_SIM_SENSE_DATA_H

#include <array>
#include <cstdint>

namespace emu::zod {

// ASC * 256 + ASCQ values this device reports.
namespace asc {
constexpr uint16_t kNone = 0x0000;
constexpr uint16_t kParameterListLength = 0x1A00;  // a data phase of the wrong length
constexpr uint16_t kInvalidCommand = 0x2000;       // an opcode the device does not know
constexpr uint16_t kInvalidField = 0x2600;         // a field or value outside the device's range
constexpr uint16_t kSequenceError = 0x2C02;        // a command out of sequence (no reserve, wrong control ID)
constexpr uint16_t kInternalFailure = 0x4400;
constexpr uint16_t kNvmWriteError = 0x4403;
constexpr uint16_t kPaperJam = 0x8001;
constexpr uint16_t kCoverOpen = 0x8002;
constexpr uint16_t kNoPaper = 0x8003;
constexpr uint16_t kEndOfPage = 0x8004;
constexpr uint16_t kMultifeed = 0x8005;
constexpr uint16_t kSkew = 0x801C;
constexpr uint16_t kEndOfPageMultifeed = 0x8016;
constexpr uint16_t kEndOfData = 0x8022;
constexpr uint16_t kEndOfScan = 0x8026;
constexpr uint16_t kBusy = 0x9000;
}  // namespace asc

namespace key {
constexpr uint8_t kNoSense = 0;
constexpr uint8_t kNotReady = 2;
constexpr uint8_t kHardwareError = 4;
constexpr uint8_t kIllegalRequest = 5;
constexpr uint8_t kAborted = 11;
}  // namespace key

struct Sense {
    uint8_t key = 0;
    uint16_t ascq = 0;
    uint32_t info = 0;  // valid bytes of the read that ended
    uint32_t width = 0, height = 0, size = 0;
    uint16_t jpegRestartInterval = 0;
    uint32_t bytesPerLine = 0;
    uint32_t modeBit = 0;

    static Sense condition(uint8_t key, uint16_t ascq) {
        Sense s;
        s.key = key;
        s.ascq = ascq;
        return s;
    }
    bool isCondition() const { return key != 0 || ascq != 0; }
    // The 44 bytes of REQUEST SENSE (response code 0x70).
    std::array<uint8_t, 44> encode(uint16_t ctrlId) const;
};

}  // namespace emu::zod

#endif
