// Runs the accessory calls through the real libusb against one emulated
// ZOD50 whose every exchange is traced.
#ifndef KS_TEST_PERIPH_SIM_FIXTURE_H
#define KS_TEST_PERIPH_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interface/driver_state.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "zod50/protocol_trace.h"
#include "registry/scanner_item.h"
#include "simulator.h"

// One traced exchange: opcode, data type, direction and length.
struct Step {
    uint8_t opcode;
    uint16_t type;
    char direction;
    uint64_t length;
    bool operator==(const Step& o) const
    {
        return opcode == o.opcode && type == o.type && direction == o.direction && length == o.length;
    }
};

// Lets a failed comparison print its steps readably. The opcode is widened to int because a
// uint8_t would print as a character, and the stream goes back to decimal for the length.
inline std::ostream& operator<<(std::ostream& os, const Step& s)
{
    return os << std::hex << "{" << int(s.opcode) << " " << s.type << " " << s.direction << " " << std::dec
              << s.length << "}";
}

// A test calls Open itself, so that it can choose the device's options and register functions
// before the first open.
class PeriphSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        sim = std::make_unique<emu::Simulator>();
    }
    void TearDown() override
    {
        // Device and driver are closed while the simulator still exists. The device's violations
        // are read before sim is reset, because device only points into the model that sim owns.
        if (handle != 0)
            KSTerminateDevice(KS_APPLICATION_ID, &handle);
        KSTerminateDriver(KS_APPLICATION_ID);
        if (device != nullptr && plugged)
            EXPECT_TRUE(device->violations().empty()) << device->violations().front();
        sim.reset();
    }

    // Plugs the device in, starts the driver and opens the device; the
    // trace then holds only what the test's calls exchange.
    void Open(emu::zod::Zod50Options options)
    {
        auto model = emu::makeZod50(options);
        // Taken before the model is moved into the simulator; the pointer does not own the device.
        device = &model->device();
        trace = std::make_shared<emu::ProtocolTrace>();
        // The trace is attached before the device is plugged in, so the exchanges of the first
        // open are recorded too.
        device->setTrace(trace);
        address = sim->addUsbDevice(std::move(model));
        plugged = true;
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
        item = FindDeviceRecord(&handle);
        ASSERT_NE(item, nullptr);
        // Keeps the open's exchanges for tests of the probe before the live trace is emptied.
        openTrace = trace->entries();
        trace->clear();
    }

    // Clearing plugged keeps TearDown from reading the violations of a device that has been
    // removed.
    void Unplug()
    {
        sim->removeUsbDevice(address);
        plugged = false;
    }

    // The high byte comes first: 0x02 and 0x07 in bytes 3 and 4 give 0x0207.
    static uint16_t DataType(const emu::TraceEntry& e) { return uint16_t((e.block[3] << 8) | e.block[4]); }

    // The exchanges since the last clear.
    std::vector<Step> Steps() const
    {
        std::vector<Step> steps;
        for (const emu::TraceEntry& e : trace->entries())
            steps.push_back(Step{e.block[0], DataType(e), e.direction, e.dataLength});
        return steps;
    }

    std::unique_ptr<emu::Simulator> sim;
    emu::zod::ScannerDevice* device = nullptr;
    std::shared_ptr<emu::ProtocolTrace> trace;
    std::vector<emu::TraceEntry> openTrace;
    emu::UsbAddress address;
    bool plugged = false;
    DWORD handle = 0;
    CScannerManagerScannerItem* item = nullptr;
};

#endif
