#include "usb/serial_match.h"

namespace ksmfp {

SerialMatch matchSerial(const std::vector<std::string>& serials, const std::string& target) {
    SerialMatch m;
    if (target.empty()) return m;
    for (std::size_t i = 0; i < serials.size(); ++i) {
        if (serials[i] != target) continue;
        // Two devices with one serial: the one meant cannot be known, and a
        // guess could scan the other tray.
        if (m.kind == SerialMatch::kOne) return SerialMatch{SerialMatch::kSeveral, 0};
        m = SerialMatch{SerialMatch::kOne, i};
    }
    return m;
}

}  // namespace ksmfp
