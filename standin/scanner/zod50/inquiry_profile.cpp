/*
 * Builds the inquiry data as one byte vector from profile text and answers questions about it by
 * fixed offset. Text goes line by line through the number parser into patch, which grows the
 * vector the accessors read. Reads past its end give 0, so a short profile yields zero sizes and
 * flags instead of failing. Areas and overscan are held in the profile's base units and must be
 * converted before they are compared with a window.
 */
#include "zod50/inquiry_profile.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "builtin_profile.h"

namespace emu::zod {
namespace {

std::string stripComment(const std::string& line) {
    size_t hash = line.find('#');
    return hash == std::string::npos ? line : line.substr(0, hash);
}

// Accepts the text only when std::stoul consumes all of it. A failed conversion sets used to 0,
// which cannot equal the size of the non-empty words passed here, so "zz" and "12x" end in the
// same error.
unsigned long parseNumber(const std::string& text, int base, int lineNo) {
    size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, base);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size())
        throw std::runtime_error("inquiry profile line " + std::to_string(lineNo) + ": bad number '" + text + "'");
    return value;
}

}  // namespace

InquiryProfile InquiryProfile::fromText(const std::string& text) {
    InquiryProfile profile;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        line = stripComment(line);
        size_t colon = line.find(':');
        std::istringstream words(line.substr(0, colon == std::string::npos ? line.size() : colon));
        std::string offsetText;
        if (!(words >> offsetText)) continue;  // blank or comment line
        if (colon == std::string::npos)
            throw std::runtime_error("inquiry profile line " + std::to_string(lineNo) + ": missing ':'");
        bool hex = offsetText.size() > 2 && offsetText[0] == '0' && (offsetText[1] == 'x' || offsetText[1] == 'X');
        size_t offset = parseNumber(hex ? offsetText.substr(2) : offsetText, hex ? 16 : 10, lineNo);
        std::istringstream values(line.substr(colon + 1));
        std::vector<uint8_t> bytes;
        std::string byteText;
        while (values >> byteText) {
            unsigned long b = parseNumber(byteText, 16, lineNo);
            if (b > 0xFF || byteText.size() > 2)
                throw std::runtime_error("inquiry profile line " + std::to_string(lineNo) + ": not a byte '" +
                                         byteText + "'");
            bytes.push_back(uint8_t(b));
        }
        // Lines are applied in order: a later one overwrites earlier bytes, and offsets below the
        // end that no line covers stay 0.
        profile.patch(offset, bytes);
    }
    if (profile.data_.size() < 5) throw std::runtime_error("inquiry profile: shorter than its 5-byte header");
    return profile;
}

InquiryProfile InquiryProfile::fromFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read inquiry profile " + path);
    std::stringstream text;
    text << in.rdbuf();
    return fromText(text.str());
}

InquiryProfile InquiryProfile::builtinZod50() { return fromText(builtinZod50ProfileText()); }

void InquiryProfile::patch(size_t offset, const std::vector<uint8_t>& bytes) {
    // Testing the offset first keeps the subtraction from wrapping. With the limit of 1157, offset
    // 1156 takes one byte and offset 1157 only an empty list.
    if (offset > kMaxLength || bytes.size() > kMaxLength - offset)
        throw std::runtime_error("inquiry profile: bytes beyond offset " + std::to_string(kMaxLength));
    if (data_.size() < offset + bytes.size()) data_.resize(offset + bytes.size(), 0);
    for (size_t i = 0; i < bytes.size(); ++i) data_[offset + i] = bytes[i];
}

void InquiryProfile::setBit(size_t offset, uint8_t mask, bool on) {
    // A byte past the end is created as 0 first, so clearing a bit there still lengthens the data.
    if (data_.size() <= offset) patch(offset, {0});
    data_[offset] = on ? uint8_t(data_[offset] | mask) : uint8_t(data_[offset] & ~mask);
}

uint16_t InquiryProfile::wordAt(size_t offset) const { return uint16_t((byteAt(offset) << 8) | byteAt(offset + 1)); }

uint32_t InquiryProfile::tripleAt(size_t offset) const {
    return (uint32_t(byteAt(offset)) << 16) | (uint32_t(byteAt(offset + 1)) << 8) | byteAt(offset + 2);
}

uint16_t InquiryProfile::reportedLength() const { return wordAt(3); }
uint16_t InquiryProfile::baseResolution() const { return wordAt(16); }
uint32_t InquiryProfile::flatbedMaxWidth() const { return tripleAt(18); }
uint32_t InquiryProfile::flatbedMaxLength() const { return tripleAt(21); }
uint32_t InquiryProfile::feederMaxWidth() const { return tripleAt(24); }
uint32_t InquiryProfile::feederMaxLength() const { return tripleAt(27); }

uint32_t InquiryProfile::feederOverscan(bool vertical) const {
    // The two halves count only when their flag in byte 91 is set. The top two bits of each word
    // are a mode and are masked off: 0x4010 and 0x8020 add up to 16 + 32 = 48 units.
    if (!(byteAt(91) & (vertical ? 0x01 : 0x02))) return 0;
    const size_t first = vertical ? 80 : 84;
    return (wordAt(first) & 0x3FFFu) + (wordAt(first + 2) & 0x3FFFu);
}
uint32_t InquiryProfile::imageTypes() const { return tripleAt(51); }
uint16_t InquiryProfile::sources() const { return wordAt(54); }
uint16_t InquiryProfile::opticalResolution() const { return wordAt(58); }
uint16_t InquiryProfile::feederMotorResolution() const { return wordAt(60); }
uint16_t InquiryProfile::flatbedMotorResolution() const { return wordAt(62); }
uint16_t InquiryProfile::minimumResolution() const { return wordAt(94); }
uint8_t InquiryProfile::pixelBoundary(int index) const { return byteAt(70 + size_t(index)); }
bool InquiryProfile::sixteenBitGamma() const { return (byteAt(120) >> 4) == 1; }
bool InquiryProfile::bulkButtons() const { return (byteAt(125) & 0x20) != 0; }
bool InquiryProfile::imprinterPresent() const { return (byteAt(97) & 0x04) != 0; }

// Walks the table whose offset is the word at 48: a count byte, then 6-byte entries with
// resolution / 10 in byte 1 and a 32-bit pixel length in bytes 2-5. Asked for 240 with entries at
// 200, 400 and 600, it picks 400; 12000 pixels there give 12000 * 300 / 400 = 9000.
uint32_t InquiryProfile::longestPage(uint16_t resolution) const {
    size_t table = wordAt(48);
    if (table == 0 || table >= data_.size()) return 0;
    unsigned count = byteAt(table);
    unsigned bestRes = 0, highestRes = 0;
    uint32_t best = 0, highest = 0;
    for (unsigned i = 0; i < count; ++i) {
        size_t entry = table + 1 + 6 * size_t(i);
        // A count that runs past the data ends the walk at the last whole entry.
        if (entry + 6 > data_.size()) break;
        const unsigned res = byteAt(entry + 1) * 10u;
        const uint32_t pixels = (uint32_t(byteAt(entry + 2)) << 24) | (uint32_t(byteAt(entry + 3)) << 16) |
                                (uint32_t(byteAt(entry + 4)) << 8) | byteAt(entry + 5);
        if (res == 0) continue;
        if (res >= resolution && (bestRes == 0 || res < bestRes)) bestRes = res, best = pixels;
        if (res > highestRes) highestRes = res, highest = pixels;
    }
    if (bestRes == 0) bestRes = highestRes, best = highest;
    if (bestRes == 0) return 0;
    return uint32_t(std::min<uint64_t>(uint64_t(best) * 300 / bestRes, 0xFFFFFFFFu));
}

// Falls back to 300 when the profile has no base, which avoids a division by zero. With base 1200,
// 10200 units become 10200 * 300 / 1200 = 2550; fractions are dropped.
uint64_t InquiryProfile::inWindowUnits(uint64_t baseUnits) const {
    const uint16_t base = baseResolution() ? baseResolution() : 300;
    return baseUnits * 300 / base;
}

void InquiryProfile::setBaseResolution(uint16_t base) {
    // The old base must be read before the patch at 16 replaces it, because each value is scaled
    // by new / old. Going from 300 to 1200 turns 2550 into 10200.
    const uint16_t old = baseResolution() ? baseResolution() : 300;
    if (base == 0 || base == old) return;
    const auto scaled = [&](uint64_t v) { return v * base / old; };
    patch(16, {uint8_t(base >> 8), uint8_t(base)});
    for (size_t at = 18; at < 36; at += 3) {  // maximum widths and lengths, 24-bit
        // Values that outgrow their field are held at its maximum instead of wrapping to a small
        // size.
        const uint64_t v = std::min<uint64_t>(scaled(tripleAt(at)), 0xFFFFFF);
        patch(at, {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    for (size_t at = 36; at < 48; at += 2) {  // minimum widths and lengths
        const uint64_t v = std::min<uint64_t>(scaled(wordAt(at)), 0xFFFF);
        patch(at, {uint8_t(v >> 8), uint8_t(v)});
    }
    for (size_t at = 80; at < 88; at += 2) {  // overscan: mode in the top two bits, units below
        const uint16_t w = wordAt(at);
        const uint64_t v = std::min<uint64_t>(scaled(w & 0x3FFFu), 0x3FFF);
        patch(at, {uint8_t(((w & 0xC000u) | v) >> 8), uint8_t(v)});
    }
}

void InquiryProfile::backgroundColour(int which, uint8_t rgb[3]) const {
    for (int i = 0; i < 3; ++i) rgb[i] = byteAt(103 + size_t(which) * 3 + size_t(i));
}

}  // namespace emu::zod
