// The calls of this folder through the real libusb against one emulated
// ZOD50: plug, start the driver, open the device, and read the device's
// protocol trace.
#ifndef KS_TEST_PARAMS_USB_FIXTURE_H
#define KS_TEST_PARAMS_USB_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "interface/driver_state.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "zod50/protocol_trace.h"
#include "registry/scanner_item.h"
#include "simulator.h"

class ParamsUsb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        sim = std::make_unique<emu::Simulator>();
    }
    void TearDown() override
    {
        if (started)
            EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        if (device != nullptr)
            EXPECT_TRUE(device->violations().empty()) << device->violations().front();
        sim.reset();
    }

    // Plugs the device, starts the driver and opens the device; the trace
    // starts empty after the open.
    void Open(emu::zod::Zod50Options options = emu::zod::Zod50Options())
    {
        auto model = emu::makeZod50(options);
        device = &model->device();
        trace = std::make_shared<emu::ProtocolTrace>();
        device->setTrace(trace);
        sim->addUsbDevice(std::move(model));
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        started = true;
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
        trace->clear();
    }

    // A device that offers every gated general operation.
    static emu::zod::Zod50Options AllGatesOpen()
    {
        emu::zod::Zod50Options o;
        o.imprinter = true;
        o.inquiryPatches = {{96, {0xF1}}, {97, {0x8D}}, {120, {0x0D}}, {177, {0x20}}};
        return o;
    }

    CScannerManagerScannerItem* Item() { return FindDeviceRecord(&handle); }

    // Commands of the trace as {opcode, data type} pairs (data type 0 for
    // commands without one).
    std::vector<std::pair<uint8_t, uint16_t>> Commands() const
    {
        std::vector<std::pair<uint8_t, uint16_t>> out;
        for (const emu::TraceEntry& e : trace->entries()) {
            const bool typed = e.block[0] == 0xA8 || e.block[0] == 0xAA;
            out.emplace_back(e.block[0], typed ? uint16_t((e.block[3] << 8) | e.block[4]) : 0);
        }
        return out;
    }

    std::unique_ptr<emu::Simulator> sim;
    emu::zod::ScannerDevice* device = nullptr;
    std::shared_ptr<emu::ProtocolTrace> trace;
    DWORD handle = 0;
    bool started = false;
};

constexpr uint8_t kRead = 0xA8;
constexpr uint8_t kSend = 0xAA;

#endif
