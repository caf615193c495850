// Which of the attached devices with the model's identifiers a serial
// number names: exactly one, or none that can be told apart.
#ifndef KSMFP_SERIAL_MATCH_H
#define KSMFP_SERIAL_MATCH_H

#include <cstddef>
#include <string>
#include <vector>

namespace ksmfp {

struct SerialMatch {
    enum Kind { kNone, kOne, kSeveral } kind = kNone;
    std::size_t index = 0;  // with kOne: the device's place in the list
};

// `serials` holds each candidate's serial-number text in list order (empty
// where it could not be read). The comparison is exact: the backend took
// the target's serial from the same string descriptor.
SerialMatch matchSerial(const std::vector<std::string>& serials, const std::string& target);

}  // namespace ksmfp

#endif
