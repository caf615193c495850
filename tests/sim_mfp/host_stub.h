// A small host for the packet protocol, written from the host's rules, that
// drives the device model through its USB interface the way the driver
// does: one command packet, a status block, the data, a data status, and
// the same packet again for the rest of a read.
#ifndef KS_TEST_SIM_MFP_HOST_STUB_H
#define KS_TEST_SIM_MFP_HOST_STUB_H

#include <cstdint>
#include <string>
#include <vector>

#include "../../standin/scanner/usb_device_model.h"

namespace mfptest {

std::vector<uint8_t> commandBytes(uint16_t opcode, uint16_t cls, uint64_t size, uint32_t check, uint16_t retry = 0);
uint32_t le32(const std::vector<uint8_t>& b, size_t off);
uint64_t le64(const std::vector<uint8_t>& b, size_t off);

struct Exchange {
    uint32_t error = 0;            // 0, a device error code, 2 multi-feed or 2023 protocol failure
    std::string why;               // what the host rejected
    std::vector<uint8_t> data;     // bytes read
    uint32_t lastWarning = 0;      // nonzero type-A code seen
    unsigned passes = 0;           // command packets sent
    unsigned zlps = 0;             // zero-length packets met
};

class HostStub {
public:
    explicit HostStub(emu::UsbDeviceModel& model) : model_(model) {}

    void send(const std::vector<uint8_t>& bytes);
    // One bulk IN transfer; `status` is set to the front's result.
    std::vector<uint8_t> receive(size_t size, emu::XferStatus* status = nullptr);

    // A whole exchange as the driver runs it.
    Exchange run(uint16_t opcode, uint16_t cls, uint64_t size, const std::vector<uint8_t>& out = {});
    // The two-step stream read: size query, then the stream.
    Exchange readStream(uint16_t opcode);

    uint32_t lastCheckCode() const { return lastCheck_; }

private:
    bool readBlock(std::vector<uint8_t>& block, Exchange& ex);
    bool readData(uint8_t* into, uint64_t size, uint64_t& got, Exchange& ex);

    emu::UsbDeviceModel& model_;
    uint32_t counter_ = 0x5EED;
    uint32_t lastCheck_ = 0;
};

}  // namespace mfptest

#endif
