/*
 * Builds what the device says about itself: a stream of tags with its identity, resolutions,
 * sources, modes and scan areas, and two bytes of capability bits. The launcher's setup changes a
 * few entries; the others are fixed for the model. Nothing is kept between calls.
 */
#include "device_information.h"

#include "mfp_identity.h"

namespace emu::mfp {

TagStream deviceInformation(const DeviceSetup& setup) {
    using namespace infotag;
    const std::vector<uint64_t> resolutions{150, 200, 300, 400, 600};
    TagStream s;
    s.add(TagStream::text(Vendor, kVendorText, 7));
    s.add(TagStream::text(Model, kModelName, 4));
    s.add(TagStream::text(Firmware, kFirmwareText, 4));
    s.add(TagStream::list(XResolutions, tagtype::WordArray, resolutions));
    s.add(TagStream::list(YResolutions, tagtype::WordArray, resolutions));
    // Flatbed, feeder front, feeder rear, feeder both sides interlaced.
    std::vector<uint64_t> sources{0, 1, 2, 3};
    // A negative value means no further source, so 0 or more is appended after the four regular
    // ones.
    if (setup.extraSource >= 0) sources.push_back(uint64_t(setup.extraSource));
    s.add(TagStream::list(Sources, tagtype::ByteArray, sources));
    // Red, green, blue channel, true grey and colour; device lineart only
    // when asked for.
    std::vector<uint64_t> modes{1, 2, 3, 4, 5};
    // Mode 0 goes in front, which keeps the list in ascending order.
    if (setup.lineartMode) modes.insert(modes.begin(), 0);
    s.add(TagStream::list(Modes, tagtype::ByteArray, modes));
    s.add(TagStream::number(ColourPixelBound, tagtype::Byte, 8));
    s.add(TagStream::number(GreyPixelBound, tagtype::Byte, 8));
    s.add(TagStream::number(LineartPixelBound, tagtype::Byte, 8));
    s.add(TagStream::number(FlatbedWidth, tagtype::Word, 2550));   // 8.5 in
    // 297 / 25.4 * 300 is 3507.9, rounded up to whole units.
    s.add(TagStream::number(FlatbedLength, tagtype::Word, 3508));  // 297 mm
    s.add(TagStream::number(AdfWidth, tagtype::Word, kAdfWidth));
    s.add(TagStream::number(AdfLength, tagtype::Word, kAdfLength));
    s.add(TagStream::number(RawPlanar, tagtype::Byte, setup.rawPlanar ? 1 : 0));
    s.add(TagStream::number(OpticalResolution, tagtype::Word, 600));
    // In 1/300 inch, 60 is 0.2 in at head and tail, and 30 is 0.1 in on each side.
    s.add(TagStream::number(OverscanHead, tagtype::Word, 60));
    s.add(TagStream::number(OverscanTail, tagtype::Word, 60));
    s.add(TagStream::number(OverscanLeft, tagtype::Word, 30));
    s.add(TagStream::number(OverscanRight, tagtype::Word, 30));
    return s;
}

// Bit numbers become a mask: 0x02, 0x20, 0x80 and 0x100 add up to 0x01A2.
uint16_t defaultCapabilityBits() {
    uint16_t bits = 0;
    for (unsigned b : {capbit::XyDifferent, capbit::AdfBit2, capbit::BatchFeeding, capbit::RawFormat})
        bits = static_cast<uint16_t>(bits | (1u << b));
    return bits;
}

// The low byte goes first, which puts bit n into byte n / 8. 0x01A2 is sent as A2 01, with bit 8
// as the lowest bit of the second byte.
std::vector<uint8_t> capabilityBits(uint16_t bits) {
    return {static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8)};
}

}  // namespace emu::mfp
