// A device describing itself with arbitrary bytes: start-up and both
// ability records must end in a result or an error, never outside the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/ckg10.h"
#include "fake_mfp_device.h"
#include "fuzz_lock_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ksmfp::test::useOwnLockFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A device of the input's own: one kept across inputs would keep every
    // command and write it saw, and memory that grows from input to input
    // makes libFuzzer give up its leak check.
    ksmfp::test::FakeMfpDevice device;
    std::size_t split = size ? data[0] % 4 : 0;  // the first bytes may form the capability block
    device.capability.assign(data + (size ? 1 : 0), data + std::min(size, 1 + split));
    if (device.capability.empty()) device.capability.push_back(0);
    device.deviceInformation.assign(data + std::min(size, 1 + split), data + size);
    CKG10 driver(device.transport());
    if (driver.InitializeDriver() && driver.InitializeScanner()) {
        SCANNERABILITY a;
        SCANNERABILITYEX x;
        driver.GetScannerAbility(&a);
        driver.GetScannerAbilityEx(&x);
        std::uint16_t v = 0;
        driver.GeneralOperation(1, 1, 7, 1, &v);
        driver.TuneScanLength(0, 120, 1);
    }
    return 0;
}
