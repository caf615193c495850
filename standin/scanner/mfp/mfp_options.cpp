/*
 * Turns the launcher's key and value texts into one MfpOptions. Defaults are filled in first, then
 * each pair is looked up in a table of setters; a key that is not there is tried as a fault key,
 * and one unknown to both throws. Small parsers check the values and throw std::invalid_argument
 * themselves, so a bad value stops the parse and no half-filled options reach the caller. The
 * serial is checked last, whether it was given or left at its default.
 */
#include "mfp_options.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "mfp_identity.h"

namespace emu::mfp {
namespace {

// Reads the whole text as one number in base 0: "0x10" is 16, "010" is 8 and "16" is 16. The key
// only serves the error text.
uint64_t number(const std::string& key, const std::string& value) {
    char* end = nullptr;
    const uint64_t v = std::strtoull(value.c_str(), &end, 0);
    // strtoull takes a leading minus and wraps it, so "-1" would come out as 2^64-1; the end check
    // refuses trailing text such as "12a".
    if (value.empty() || value[0] == '-' || end == nullptr || *end != '\0')
        throw std::invalid_argument("KG20 option " + key + ": not a number: " + value);
    return v;
}

// Only these six spellings pass, in lower case; anything else throws instead of counting as false.
bool flag(const std::string& key, const std::string& value) {
    if (value == "1" || value == "yes" || value == "true") return true;
    if (value == "0" || value == "no" || value == "false") return false;
    throw std::invalid_argument("KG20 option " + key + ": expected 0 or 1: " + value);
}

uint16_t productId(const std::string& value) {
    const uint64_t pid = number("pid", value);
    // Compared at 64 bits before the cast: 0x10210 is refused here, while narrowed first it would
    // turn into 0x0210 and pass.
    if (pid != kProductIdA && pid != kProductIdB && pid != kProductIdC)
        throw std::invalid_argument("KG20 option pid: not a product id of this family: " + value);
    return static_cast<uint16_t>(pid);
}

// "B+B+..." with bit numbers 0 to 15, or "none".
uint16_t capabilityBitList(const std::string& value) {
    if (value == "none") return 0;
    uint16_t bits = 0;
    size_t start = 0;
    // The <= gives an empty last item its own round: for "3+" start reaches 2, the size, and
    // number() throws on the empty text. "3+5" gives 0x08 | 0x20 = 0x28 and ends with start at 4.
    while (start <= value.size()) {
        const size_t end = std::min(value.find('+', start), value.size());
        const uint64_t bit = number("capability_bits", value.substr(start, end - start));
        // Checked before the shift, since shifting a value by its full width or more is undefined.
        if (bit > 15) throw std::invalid_argument("KG20 option capability_bits: bit above 15: " + value);
        bits = static_cast<uint16_t>(bits | (1u << bit));
        start = end + 1;
    }
    return bits;
}

// "L/L/..." sheet lengths in 1/300 inch, each above 0.
std::vector<uint32_t> sheetLengthList(const std::string& value) {
    std::vector<uint32_t> lengths;
    size_t start = 0;
    // Same walk as in capabilityBitList: "3508/" or an empty value throws rather than giving a
    // shorter list. The order of the text is kept.
    while (start <= value.size()) {
        const size_t end = std::min(value.find('/', start), value.size());
        const uint64_t length = number("sheet_lengths", value.substr(start, end - start));
        if (length == 0 || length > UINT32_MAX)
            throw std::invalid_argument("KG20 option sheet_lengths: a length of 1 to 2^32-1: " + value);
        lengths.push_back(static_cast<uint32_t>(length));
        start = end + 1;
    }
    return lengths;
}

unsigned rawSampleBits(const std::string& value) {
    const uint64_t bits = number("raw_bits", value);
    if (bits != 8 && bits != 16) throw std::invalid_argument("KG20 option raw_bits: expected 8 or 16: " + value);
    return static_cast<unsigned>(bits);
}

uint8_t light(const std::string& value) {
    if (value == "on") return 1;
    if (value == "off") return 0;
    throw std::invalid_argument("KG20 option light: expected on or off: " + value);
}

// Ties an option key to its fault; defaultArgument applies when the value has no ":ARG", so
// "error_status=3" carries 2023.
struct FaultKey {
    const char* key;
    Fault fault;
    uint64_t defaultArgument;
};

// Fault options; the value is "N" or "@0xOPCODE", with ":ARG" where noted.
constexpr FaultKey kFaultKeys[] = {
    {"bad_check_code", Fault::BadCheckCode, 0},
    {"bad_check_code_twice", Fault::BadCheckCodeTwice, 0},
    {"bad_data_check_code", Fault::BadDataCheckCode, 0},
    {"bad_status_id", Fault::BadStatusId, 0},
    {"oversize_grant", Fault::OversizeGrant, 0},
    {"zlp_before_status", Fault::ZlpBeforeStatus, 1},  // ":K" zero-length packets
    {"short_pass", Fault::ShortPass, 0},
    {"error_status", Fault::ErrorStatus, 2023},        // ":CODE"
};

// Returns false only for a key that is no fault, which lets the caller report it as unknown; a
// fault key with a malformed value throws.
bool addFault(MfpOptions& o, const std::string& key, const std::string& value) {
    for (const auto& f : kFaultKeys) {
        if (key != f.key) continue;
        FaultSpec spec;
        if (!FaultPlan::parseSpec(f.fault, value, f.defaultArgument, spec))
            throw std::invalid_argument("KG20 option " + key + ": expected N, @0xOP, N:ARG or @0xOP:ARG: " + value);
        o.faults.add(spec);
        return true;
    }
    return false;
}

}  // namespace

MfpOptions parseMfpOptions(const std::map<std::string, std::string>& options) {
    MfpOptions o;
    o.productId = kProductIdA;
    o.serial = kDefaultSerial;
    // Set before the loop, so a capability_bits option replaces these bits rather than adding to
    // them.
    o.setup.capabilityBits = defaultCapabilityBits();
    // The setters hold references to the local o, so the table must not outlive this call.
    const std::map<std::string, std::function<void(const std::string&)>> setters{
        {"pid", [&](const std::string& v) { o.productId = productId(v); }},
        {"serial", [&](const std::string& v) { o.serial = v; }},
        {"printer_interface", [&](const std::string& v) { o.printerInterfaceFirst = flag("printer_interface", v); }},
        {"printer_only", [&](const std::string& v) { o.printerOnly = flag("printer_only", v); }},
        {"trace", [&](const std::string& v) { o.tracePath = v; }},
        {"nvram", [&](const std::string& v) { o.nvramPath = v; }},
        {"light", [&](const std::string& v) { o.lightAtPowerOn = light(v); }},
        {"warmup_reads", [&](const std::string& v) { o.warmupReads = static_cast<unsigned>(number("warmup_reads", v)); }},
        {"max_grant", [&](const std::string& v) { o.maxGrant = number("max_grant", v); }},
        {"disconnect_after", [&](const std::string& v) { o.disconnectAfter = number("disconnect_after", v); }},
        {"sheets", [&](const std::string& v) { o.feeder.sheets = static_cast<unsigned>(number("sheets", v)); }},
        {"sheet_length", [&](const std::string& v) { o.feeder.sheetLength = static_cast<uint32_t>(number("sheet_length", v)); }},
        {"sheet_lengths", [&](const std::string& v) { o.feeder.sheetLengths = sheetLengthList(v); }},
        {"feeder_report", [&](const std::string& v) { o.feeder.reportPath = v; }},
        {"sheet_width", [&](const std::string& v) { o.feeder.sheetWidth = static_cast<uint32_t>(number("sheet_width", v)); }},
        {"multifeed_sheet", [&](const std::string& v) { o.feeder.multifeedSheet = static_cast<unsigned>(number("multifeed_sheet", v)); }},
        {"jam_on_pick", [&](const std::string& v) { o.feeder.jamOnPickSheet = static_cast<unsigned>(number("jam_on_pick", v)); }},
        {"jam_in_sheet", [&](const std::string& v) { o.feeder.jamInSheet = static_cast<unsigned>(number("jam_in_sheet", v)); }},
        {"cover_open", [&](const std::string& v) { o.feeder.coverOpen = flag("cover_open", v); }},
        {"flatbed_cover_open", [&](const std::string& v) { o.feeder.flatbedCoverOpen = flag("flatbed_cover_open", v); }},
        {"flatbed_page_lines", [&](const std::string& v) { o.feeder.flatbedPageLines = number("flatbed_page_lines", v); }},
        {"lineart", [&](const std::string& v) { o.setup.lineartMode = flag("lineart", v); }},
        {"capability_bits", [&](const std::string& v) { o.setup.capabilityBits = capabilityBitList(v); }},
        {"raw_ability", [&](const std::string& v) {
             const uint64_t a = number("raw_ability", v);
             // Without this check the cast would drop the high bits and 0x10000 would become 0.
             if (a > 0xFFFF) throw std::invalid_argument("KG20 option raw_ability: above 0xFFFF: " + v);
             o.setup.rawAbility = static_cast<uint16_t>(a);
         }},
        {"raw_bits", [&](const std::string& v) { o.setup.rawSampleBits = rawSampleBits(v); }},
        {"raw_planar", [&](const std::string& v) { o.setup.rawPlanar = flag("raw_planar", v); }},
        {"fax_board", [&](const std::string& v) { o.setup.faxBoard = flag("fax_board", v); }},
        {"extra_source", [&](const std::string& v) {
             const uint64_t n = number("extra_source", v);
             if (n > 0xFF) throw std::invalid_argument("KG20 option extra_source: above 255: " + v);
             o.setup.extraSource = int(n);
         }},
    };
    // The map is walked in key order, not in the order typed, so with two bad options the one
    // whose key sorts first is reported.
    for (const auto& [key, value] : options) {
        const auto it = setters.find(key);
        if (it != setters.end())
            it->second(value);
        else if (!addFault(o, key, value))
            throw std::invalid_argument("KG20: unknown option " + key);
    }
    // Runs after the loop because an option may have replaced the default, for example with an
    // empty text.
    if (o.serial.empty() || o.serial.size() > 23)
        throw std::invalid_argument("KG20 option serial: 1 to 23 characters");
    return o;
}

}  // namespace emu::mfp
