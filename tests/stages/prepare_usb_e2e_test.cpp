// The job-preparation steps through the real driver: the device opened with
// KSInitializeDevice over libusb and the emulated ZOD50 behind umockdev,
// its model object and transport as the driver made them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "interface/driver_state.h"
#include "interface/gamma_store.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "model/scanner.h"
#include "prepare/prepare_steps.h"
#include "zod50/protocol_trace.h"
#include "registry/scanner_item.h"
#include "simulator.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

// One command as the trace recorded it. Comparing whole vectors of these checks the order, size
// and status of the traffic together.
struct Step {
    uint8_t opcode;
    uint16_t type;
    uint64_t length;
    uint8_t status;
    bool operator==(const Step& o) const
    {
        return opcode == o.opcode && type == o.type && length == o.length && status == o.status;
    }
};

// Lets gtest print a readable step when a comparison fails. Opcode and type come out in hex,
// length and status in decimal; the int casts keep the bytes from printing as characters.
std::ostream& operator<<(std::ostream& os, const Step& s)
{
    return os << std::hex << "{" << int(s.opcode) << " " << s.type << std::dec << " " << s.length << " "
              << int(s.status) << "}";
}

constexpr uint32_t kPixels = 824;

// The simulator must hold the device before the driver starts, and the driver must start before
// the device is opened. TearDown undoes this in reverse, with the simulator last.
class PrepareUsb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        sim = std::make_unique<emu::Simulator>();
        emu::zod::Zod50Options o;
        o.calibration = emu::zod::CalibrationMode::Full;
        auto model = emu::makeZod50(o);
        // The address is taken before the model is moved into the simulator, which owns it from
        // then on. The pointer is valid only until sim is reset.
        device = &model->device();
        trace = std::make_shared<emu::ProtocolTrace>();
        device->setTrace(trace);
        sim->addUsbDevice(std::move(model));
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
        // The tests call the preparation steps directly, so they need the driver's own record
        // behind the handle.
        item = FindDeviceRecord(&handle);
        ASSERT_NE(item, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the handle may still be 0 and
        // the device pointer null.
        if (handle != 0)
            KSTerminateDevice(KS_APPLICATION_ID, &handle);
        KSTerminateDriver(KS_APPLICATION_ID);
        if (device != nullptr)
            EXPECT_TRUE(device->violations().empty()) << device->violations().front();
        sim.reset();
    }

    // A grey feeder window of 824 pixels at 100 dpi, and the same request
    // as the model's application and device parameters.
    void GreyJob()
    {
        std::vector<uint8_t> d(96, 0);
        uint16_t id = 0;
        item->pIoObject->GetCtrlID(&id);
        // The window starts with the control id the transport reports, stored in big-endian order
        // like the other multi-byte fields.
        PutBe16(&d[0], id);
        d[2] = 2;
        PutBe16(&d[3], 96);
        PutBe16(&d[5], 300);
        PutBe32(&d[15], 2480);
        PutBe32(&d[19], 3508);
        PutBe16(&d[23], 100);
        PutBe16(&d[25], 100);
        PutBe32(&d[27], kPixels);
        PutBe32(&d[31], 1169);
        // At 8 bits a pixel a line has as many bytes as pixels, 824, matching BytesPerLine in the
        // request below.
        PutBe32(&d[35], kPixels);
        PutBe32(&d[39], 0x10);
        PutBe16(&d[43], 1);
        d[50] = d[51] = 128;
        d[63] = 0x04;
        ASSERT_TRUE(item->pIoObject->SetWindow(d.data(), 96));
        SCANPARAMETER_UNION p;
        std::memset(&p, 0, sizeof(p));
        p.Version = 200;
        p.XRes = p.YRes = 100;
        p.PixelNum = kPixels;
        p.LineNum = 1169;
        p.BitsPerPixel = 8;
        p.BytesPerLine = kPixels;
        p.ScanMode = 2;
        p.ScanMethod = 1;
        p.byBackgroundLines = 2;
        item->pScanner->SetAPScanParameter(&p);
        item->pScanner->DeviceParameters() = p;
        // Drops the commands of opening the device and setting the window, so that Steps shows
        // only what the preparation steps send.
        trace->clear();
    }

    std::vector<Step> Steps() const
    {
        std::vector<Step> steps;
        // The type is big-endian in bytes 3 and 4 of the command block: 0x00, 0x82 gives 0x82.
        for (const emu::TraceEntry& e : trace->entries())
            steps.push_back(Step{e.block[0], uint16_t((e.block[3] << 8) | e.block[4]), e.dataLength, e.status});
        return steps;
    }

    std::unique_ptr<emu::Simulator> sim;
    emu::zod::ScannerDevice* device = nullptr;
    std::shared_ptr<emu::ProtocolTrace> trace;
    DWORD handle = 0;
    CScannerManagerScannerItem* item = nullptr;
};

// The steps run in job order on one record, and the trace must match command for command.
TEST_F(PrepareUsb, JobPreparationSequenceOverUsb)
{
    GreyJob();
    ASSERT_TRUE(DoCalibration(item));
    ASSERT_TRUE(DoSendYCCMatrix(item));
    ASSERT_TRUE(DoSendGammaTable(item));
    ASSERT_TRUE(GetBackgroundToBuffer(item));
    ASSERT_TRUE(CountingPaddingValues(item));
    const uint64_t w = kPixels;
    // The table size depends on inquiry byte 120, so it is worked out from the opened device; each
    // send adds 8 bytes to it.
    const uint64_t gamma = GammaTableSize(item->pScanner->InquiryBytes()[120]) + 8;
    // With w = 824 the calibration read is 3 * 2 * 824 + 5 = 4949 bytes and the gains 2 * 824 + 7
    // = 1655. The background is two lines of 824, or 1648. Nothing follows it, as counting the
    // padding values sends no command.
    EXPECT_EQ(Steps(), (std::vector<Step>{{0xA8, 0x60, 36, 0},
                                          {0xA8, 0x61, 3 * 2 * w + 5, 0},
                                          {0xAA, 0x82, 2 * w + 7, 0},
                                          {0xAA, 0x83, 18, 0},
                                          {0xAA, 0x81, gamma, 0},
                                          {0xAA, 0x81, gamma, 0},
                                          {0xAA, 0x81, gamma, 0},
                                          {0xA8, 0x9B, 2 * w, 0}}));
    EXPECT_EQ(device->calibrationGains().size(), w);
    EXPECT_EQ(item->Background.byReady, 1);
    // 220 is what an identity gamma table would give, so another value points to the lines just
    // read.
    EXPECT_NE(item->byPaddingColor[0], 220) << "padding from the device's backing";
    // A second job with the same request reads no background.
    trace->clear();
    // The lines kept from the first call still fit the request, so the call succeeds without any
    // command.
    ASSERT_TRUE(GetBackgroundToBuffer(item));
    EXPECT_TRUE(Steps().empty());
}

}  // namespace
