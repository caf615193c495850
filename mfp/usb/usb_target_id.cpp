/*
 * Splits a "usb:VID:PID:SERIAL" text at its first three colons, checks the prefix, converts both
 * numbers through parseId and fills the caller's struct only once every part has passed, so a
 * rejected text leaves it as it was.
 */
#include "usb/usb_target_id.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ksmfp {

namespace {

// A bound well above the backend's target texts (64 characters at most):
// anything longer is no target text.
constexpr std::size_t kMaxText = 255;

bool parseId(const std::string& field, std::uint16_t* out) {
    if (field.empty()) return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it, so an old error would reject a good
    // number.
    errno = 0;
    const unsigned long value = std::strtoul(field.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || field[0] == '-' || field[0] == '+' || value > 0xFFFF) return false;
    *out = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool parseUsbTargetId(const char* text, UsbTargetId* out) {
    if (!text || std::strlen(text) > kMaxText) return false;
    const std::string s(text);
    const std::size_t a = s.find(':');
    const std::size_t b = a == std::string::npos ? a : s.find(':', a + 1);
    const std::size_t c = b == std::string::npos ? b : s.find(':', b + 1);
    if (c == std::string::npos) return false;
    if (strcasecmp(s.substr(0, a).c_str(), "usb") != 0) return false;
    UsbTargetId id;
    if (!parseId(s.substr(a + 1, b - a - 1), &id.vid) || !parseId(s.substr(b + 1, c - b - 1), &id.pid)) return false;
    // Everything after the third colon is the serial, further colons included: "usb:0x12:16:A:B"
    // gives vid 18, pid 16 and serial "A:B".
    id.serial = s.substr(c + 1);
    if (id.serial.empty()) return false;
    *out = id;
    return true;
}

}  // namespace ksmfp
