// A whole number given to a device option ("key=value"), in the base and
// up to the limit the option allows; anything else is refused with the
// option's name.
#ifndef KS_SIM_OPTION_NUMBER_H
#define KS_SIM_OPTION_NUMBER_H

#include <stdexcept>
#include <string>

namespace emu::zod {

inline unsigned long optionNumber(const std::string& key, const std::string& value, int base = 10,
                                  unsigned long max = 0xFFFFFFFFul) {
    size_t used = 0;
    unsigned long v = 0;
    try {
        v = std::stoul(value, &used, base);
    } catch (const std::exception&) {
        used = 0;
    }
    if (value.empty() || used != value.size() || v > max)
        throw std::invalid_argument("option " + key + ": bad value '" + value + "'");
    return v;
}

}  // namespace emu::zod

#endif
