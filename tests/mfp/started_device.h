// The device class against the scripted device with the test profile (a
// flatbed-and-duplex-feeder model whose light is on), and the plain grey
// request of the read-path tests.
#ifndef KSMFP_TEST_STARTED_DEVICE_H
#define KSMFP_TEST_STARTED_DEVICE_H

#include <cstring>
#include <memory>

#include "device/ckg10.h"
#include "device_profile.h"
#include "fake_mfp_device.h"

namespace ksmfp::test {

struct StartedDevice {
    FakeMfpDevice dev;
    std::unique_ptr<CKG10> driver;

    StartedDevice() {
        dev.deviceInformation = deviceInformation();
        dev.nvram = nvramStream();
        dev.answers[0x1003] = {1};  // the light is on
    }
    // Starts the driver against the device as the test has set it up.
    bool start() {
        driver = std::make_unique<CKG10>(dev.transport());
        return driver->InitializeDriver() && driver->InitializeScanner();
    }
};

// Grey, 8 bits, 300 dpi, from the flatbed.
inline SCANPARAMETER greyRequest(WORD pixels, WORD lines) {
    SCANPARAMETER p;
    std::memset(&p, 0, sizeof p);
    p.ScanMode = 2;
    p.BitsPerPixel = 8;
    p.XRes = p.YRes = 300;
    p.PixelNum = pixels;
    p.LineNum = lines;
    return p;
}

}  // namespace ksmfp::test

#endif
