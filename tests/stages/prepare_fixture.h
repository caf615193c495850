// A device record wired to an emulated ZOD50 in process: the real
// IoObject command set over LinkIo, a model with a chosen feature list
// and the device's own inquiry data, and the gamma store of a first open.
#ifndef KS_TEST_STAGES_PREPARE_FIXTURE_H
#define KS_TEST_STAGES_PREPARE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "interface/gamma_store.h"
#include "link_io.h"
#include "model/scanner.h"
#include "zod50/protocol_trace.h"
#include "registry/scanner_item.h"
#include "zod50/scanner_device.h"

struct TraceStep {
    uint8_t opcode;
    uint16_t type;
    uint64_t length;
    uint8_t status;
    bool operator==(const TraceStep& o) const
    {
        return opcode == o.opcode && type == o.type && length == o.length && status == o.status;
    }
};

inline std::ostream& operator<<(std::ostream& os, const TraceStep& s)
{
    return os << std::hex << "{" << int(s.opcode) << " " << s.type << std::dec << " " << s.length << " st "
              << int(s.status) << "}";
}

// A request with the fields the preparation steps read.
inline SCANPARAMETER_UNION Request(uint32_t scanMode, uint8_t bits, uint32_t pixels, uint16_t method = 1)
{
    SCANPARAMETER_UNION p;
    std::memset(&p, 0, sizeof(p));
    p.Version = 200;
    p.Size = 116;
    p.XRes = p.YRes = 100;
    p.PixelNum = pixels;
    p.LineNum = 1000;
    p.BitsPerPixel = bits;
    p.BytesPerLine = pixels * bits / 8;
    p.ScanMode = scanMode;
    p.ScanMethod = method;
    p.byBackgroundLines = 2;
    return p;
}

class PrepareOnDevice : public ::testing::Test {
protected:
    void Open(emu::zod::Zod50Options options = {}, std::vector<Device_Features> features = {})
    {
        device = std::make_shared<emu::zod::ScannerDevice>(options);
        trace = std::make_shared<emu::ProtocolTrace>();
        device->setTrace(trace);
        features.push_back(KS_FEATURE_LIST_END);
        featureList = features;
        ASSERT_TRUE(InternalInitializeItem(&item));
        io = new LinkIo(device);
        model = new CScanner(featureList.data());
        item.pIoObject = io;
        item.pScanner = model;
        std::vector<uint8_t> inquiry = device->inquiryData();
        inquiry.resize(KS_INQUIRY_DATA_SIZE, 0);
        ASSERT_TRUE(model->SetInquiryData(inquiry.data(), nullptr));
        ASSERT_TRUE(ResetGammaStore(&item, inquiry[120]));
    }

    void TearDown() override
    {
        if (device)
            EXPECT_TRUE(device->violations().empty()) << device->violations().front();
        item.pIoObject = nullptr;
        item.pScanner = nullptr;
        delete io;
        delete model;
        InternalDeleteItem(&item);
    }

    // Both requests the same.
    void SetRequest(const SCANPARAMETER_UNION& p) { SetRequest(p, p); }
    void SetRequest(const SCANPARAMETER_UNION& a, const SCANPARAMETER_UNION& d)
    {
        model->SetAPScanParameter(&a);
        model->DeviceParameters() = d;
    }

    // Sets a window on the device as a job start does, so that it knows
    // the pixel count and the image kind (imageType 0x80 colour, 0x10 grey).
    void SetWindow(uint32_t imageType, uint16_t method = 1)
    {
        std::vector<uint8_t> d(96, 0);
        uint16_t id = 0;
        io->GetCtrlID(&id);
        PutBe16(&d[0], id);
        d[2] = 2;
        PutBe16(&d[3], 96);
        PutBe16(&d[5], 300);
        PutBe32(&d[15], 2480);
        PutBe32(&d[19], 3508);
        PutBe16(&d[23], 100);
        PutBe16(&d[25], 100);
        const uint32_t bits = imageType == 0x80 ? 24 : 8;
        PutBe32(&d[27], kPixels);
        PutBe32(&d[31], 1169);
        PutBe32(&d[35], kPixels * bits / 8);
        PutBe32(&d[39], imageType);
        PutBe16(&d[43], method);
        d[50] = d[51] = 128;
        d[63] = 0x04;
        ASSERT_TRUE(io->SetWindow(d.data(), 96));
        trace->clear();
        io->exchanges.clear();
    }

    std::vector<TraceStep> Steps() const
    {
        std::vector<TraceStep> steps;
        for (const emu::TraceEntry& e : trace->entries())
            steps.push_back(TraceStep{e.block[0], uint16_t((e.block[3] << 8) | e.block[4]), e.dataLength, e.status});
        return steps;
    }

    uint32_t TableSize() const { return item.wGammaBytesPerHead / KS_GAMMA_CHANNELS; }

    static constexpr uint32_t kPixels = 824;  // 2480 / 3, down to a multiple of 8
    std::shared_ptr<emu::zod::ScannerDevice> device;
    std::shared_ptr<emu::ProtocolTrace> trace;
    std::vector<Device_Features> featureList;
    CScannerManagerScannerItem item;
    LinkIo* io = nullptr;
    CScanner* model = nullptr;
};

constexpr uint8_t kRead = 0xA8, kSend = 0xAA;

#endif
