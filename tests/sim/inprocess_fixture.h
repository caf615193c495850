// Test fixture: an emulated ZOD50 driven in-process through a HostSession.
#ifndef KS_TEST_SIM_INPROCESS_FIXTURE_H
#define KS_TEST_SIM_INPROCESS_FIXTURE_H

#include <memory>

#include "host_session.h"
#include "fronts/inprocess_link.h"
#include "zod50/protocol_trace.h"
#include "zod50/scanner_device.h"

namespace simtest {

constexpr uint16_t kCtrlId = 0x4B53;

struct InProcessScanner {
    explicit InProcessScanner(emu::zod::Zod50Options o = {})
        : device(std::make_shared<emu::zod::ScannerDevice>(o)),
          trace(std::make_shared<emu::ProtocolTrace>()),
          link(device),
          host([this](const uint8_t b[12], uint8_t* in, uint32_t inSize, const uint8_t* out, uint32_t outSize,
                      uint8_t st[3]) { return link.exchange(b, in, inSize, out, outSize, st); },
               kCtrlId) {
        device->setTrace(trace);
    }

    // Job start as a driver does it: reserve the job, check paper and lamp, set the window.
    void startJob(const WindowSpec& w) {
        std::vector<uint8_t> d;
        host.reserve(2);
        host.mediaCheck(&d);
        host.read(0x00A0, 5, &d);
        host.setWindow(w);
    }

    std::shared_ptr<emu::zod::ScannerDevice> device;
    std::shared_ptr<emu::ProtocolTrace> trace;
    emu::InProcessLink link;
    HostSession host;
};

}  // namespace simtest

#endif
