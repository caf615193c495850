// Run under the launcher: finds the emulated KG20, reads its device
// information over the bulk pipes and prints the vendor and model texts
// and the serial number, so that a test can check the launcher's wiring.
#include <cstdio>
#include <string>

#include "usb_client.h"

namespace {

std::string text(const std::vector<uint8_t>& s, uint32_t tag) {
    for (size_t pos = 0; pos + 12 <= s.size(); pos += 12 + mfptest::le32(&s[pos + 4]))
        if (mfptest::le32(&s[pos]) == tag)
            return std::string(reinterpret_cast<const char*>(&s[pos + 12]), mfptest::le32(&s[pos + 4]));
    return "(missing)";
}

}  // namespace

int main() {
    mfptest::UsbClient usb(0, 0, 0x3F10, 0x0210);
    if (!usb.ready()) {
        std::puts("no KG20 found");
        return 1;
    }
    std::vector<uint8_t> size, stream;
    if (usb.readCommand(0x1001, 1, 8, 0x600DF00D, size) != 0 ||
        usb.readCommand(0x1001, 0, mfptest::le64(size.data()), 0x600DF00E, stream) != 0) {
        std::puts("device information read failed");
        return 1;
    }
    std::printf("vendor=%s model=%s serial=%s\n", text(stream, 1).c_str(), text(stream, 2).c_str(),
                usb.serial().c_str());
    return 0;
}
