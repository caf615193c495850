// Fuzz target: the device's non-volatile tag stream, whatever it holds, read
// into the flat record and written back by every call that edits it (the
// record, the pre-gamma lists, the edges, the factory data, the overlay).
// The input starts with the calls (a kind byte, a length byte and that many
// bytes of the call's data); the rest is the stream the device holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzzed_device.h"
#include "started_device.h"

using namespace ksmfp::test;

namespace {

struct Call {
    std::uint8_t kind;
    std::vector<std::uint8_t> data;
};

// The call's data padded to the record it stands for.
std::vector<std::uint8_t> padded(std::vector<std::uint8_t> data, std::size_t size) {
    if (data.size() < size) data.resize(size, 0);
    return data;
}

void run(CKG10& driver, Call& c) {
    switch (c.kind % 8) {
        case 0: {
            NVMDATA record;
            driver.ReadNVMData(&record);
            break;
        }
        case 1: {
            std::vector<std::uint8_t> record = padded(c.data, sizeof(NVMDATA));
            driver.WriteNVMData(reinterpret_cast<LPNVMDATA>(record.data()));
            break;
        }
        case 2:
            driver.SetMemberOfStructure(TAG_PRE_GAMMA, TAG_PRE_GAMMA_SAMPLE_LIST, c.data.data(),
                                        static_cast<DWORD>(c.data.size()), nullptr);
            break;
        case 3: {
            std::vector<std::uint8_t> edges = padded(c.data, sizeof(LeadingSizeEdgeData));
            driver.SendEdgeData(reinterpret_cast<LPLeadingSizeEdgeData>(edges.data()), c.kind >> 4);
            break;
        }
        case 4: {
            std::vector<std::uint8_t> init = padded(c.data, 64);
            driver.InitializeNVM(reinterpret_cast<LPInitNVMData>(init.data()));
            break;
        }
        case 5: driver.SetNVRAMValue(c.data.data(), static_cast<DWORD>(c.data.size()), 17 + (c.kind >> 6)); break;
        case 6: {
            std::vector<std::uint8_t> buffer(c.data.size());
            driver.ReadNVRAM(buffer.data(), static_cast<DWORD>(buffer.size()));
            break;
        }
        default: driver.TestNVM(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    std::vector<Call> calls(1 + in.take(1) % 6);
    for (Call& c : calls) {
        c.kind = static_cast<std::uint8_t>(in.take(1));
        c.data = in.takeBytes(static_cast<std::size_t>(in.take(1)));
    }
    StartedDevice device;
    device.dev.nvram = in.rest();
    if (!device.start()) return 0;
    for (Call& c : calls) run(*device.driver, c);
    return 0;
}
