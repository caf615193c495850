// The inquiry data an emulated ZOD50 reports, loaded from a profile file,
// with typed access to the fields the device itself acts on.
#ifndef KS_SIM_INQUIRY_PROFILE_H
#define KS_SIM_INQUIRY_PROFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emu::zod {

class InquiryProfile {
public:
    // The largest inquiry the host stores; the reported length stays below it.
    static constexpr size_t kMaxLength = 1157;

    // Throws std::runtime_error with the line number on a malformed line.
    static InquiryProfile fromText(const std::string& text);
    static InquiryProfile fromFile(const std::string& path);
    static InquiryProfile builtinZod50();

    // Lays bytes over the data, growing it when needed (throws past kMaxLength).
    void patch(size_t offset, const std::vector<uint8_t>& bytes);
    void setBit(size_t offset, uint8_t mask, bool on);

    const std::vector<uint8_t>& bytes() const { return data_; }
    // Reported length (bytes 3-4).
    uint16_t reportedLength() const;

    uint16_t baseResolution() const;
    uint32_t flatbedMaxWidth() const;
    uint32_t flatbedMaxLength() const;
    uint32_t feederMaxWidth() const;
    uint32_t feederMaxLength() const;
    uint32_t imageTypes() const;   // bytes 51-53
    uint16_t sources() const;      // bytes 54-55
    uint16_t opticalResolution() const;
    uint16_t feederMotorResolution() const;
    uint16_t flatbedMotorResolution() const;
    uint16_t minimumResolution() const;
    uint8_t pixelBoundary(int index) const;  // 0 line art, 1 grey, 2 colour, 3 halftone, 4 diffusion, 5 grey 4
    bool sixteenBitGamma() const;            // byte 120 high nibble 1
    bool bulkButtons() const;                // byte 125 bit 5
    bool imprinterPresent() const;           // byte 97 bit 2
    // The longest sheet the feeder takes with long paper at a resolution, in
    // 1/300 inch: the long-page entry of the first table resolution at or
    // above it, else of the highest one; 0 when the table is empty.
    uint32_t longestPage(uint16_t resolution) const;
    // A length in base units (areas, overscan) in the window's 1/300 inch.
    uint64_t inWindowUnits(uint64_t baseUnits) const;
    // Reports another base resolution, with the areas, minimum sizes and
    // overscan restated in it: the same device measured in other units.
    void setBaseResolution(uint16_t base);
    // Overscan the feeder adds beyond its area, in base units: head + tail
    // (bytes 80-83, when byte 91 bit 0) or left + right (84-87, byte 91 bit 1).
    uint32_t feederOverscan(bool vertical) const;
    void backgroundColour(int which, uint8_t rgb[3]) const; // 0 front, 1 rear, 2 flatbed

private:
    uint8_t byteAt(size_t offset) const { return offset < data_.size() ? data_[offset] : 0; }
    uint16_t wordAt(size_t offset) const;
    uint32_t tripleAt(size_t offset) const;

    std::vector<uint8_t> data_;
};

}  // namespace emu::zod

#endif
