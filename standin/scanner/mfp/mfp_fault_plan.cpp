/*
 * Turns fault texts into specs and spends each spec on the first exchange asked about that matches
 * its target.
 */
#include "mfp_fault_plan.h"

#include <cstdlib>

namespace emu::mfp {
namespace {

bool parseNumber(const std::string& text, uint64_t& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoull(text.c_str(), &end, 0);
    // strtoull would wrap a leading minus into a huge value, so it is refused.
    return end != nullptr && *end == '\0' && text[0] != '-';
}

}  // namespace

std::optional<uint64_t> FaultPlan::take(Fault fault, uint64_t exchange, uint16_t opcode) {
    for (auto& s : specs_) {
        if (s.used || s.fault != fault) continue;
        if (s.byOpcode ? s.target == opcode : s.target == exchange) {
            // Spent before returning, so two equal specs hit two matching calls, in the order they
            // were added.
            s.used = true;
            return s.argument;
        }
    }
    return std::nullopt;
}

bool FaultPlan::parseSpec(Fault fault, const std::string& value, uint64_t defaultArgument, FaultSpec& out) {
    out = FaultSpec{fault};
    std::string where = value;
    out.argument = defaultArgument;
    const auto colon = value.find(':');
    if (colon != std::string::npos) {
        where = value.substr(0, colon);
        if (!parseNumber(value.substr(colon + 1), out.argument)) return false;
    }
    if (!where.empty() && where[0] == '@') {
        out.byOpcode = true;
        where.erase(0, 1);
    }
    // Exchanges count from 1, so "0" is malformed while "@0" passes.
    return parseNumber(where, out.target) && (out.byOpcode || out.target > 0);
}

}  // namespace emu::mfp
