// The device's self-description: the device-information tag stream
// (opcode 0x1001) and the capability bit stream (opcode 0x1002).
#ifndef KS_EMU_MFP_DEVICE_INFORMATION_H
#define KS_EMU_MFP_DEVICE_INFORMATION_H

#include <cstdint>
#include <vector>

#include "tag_stream.h"

namespace emu::mfp {

// Width of the feeder's area in 1/300 inch (8.5 in); sheets are centred in it.
constexpr uint16_t kAdfWidth = 2550;
// Length of the feeder's area in 1/300 inch (14 in): the longest sheet it
// takes; a window may reach beyond it only by the offered overscan.
constexpr uint16_t kAdfLength = 4200;

// Device-information tag numbers.
namespace infotag {
constexpr uint32_t Vendor = 1;
constexpr uint32_t Model = 2;
constexpr uint32_t Firmware = 5;
constexpr uint32_t XResolutions = 7;
constexpr uint32_t YResolutions = 8;
constexpr uint32_t Sources = 9;
constexpr uint32_t Modes = 10;
constexpr uint32_t ColourPixelBound = 11;
constexpr uint32_t GreyPixelBound = 12;
constexpr uint32_t LineartPixelBound = 13;
constexpr uint32_t FlatbedWidth = 16;
constexpr uint32_t FlatbedLength = 17;
constexpr uint32_t AdfWidth = 18;
constexpr uint32_t AdfLength = 19;
constexpr uint32_t RawPlanar = 21;
constexpr uint32_t OpticalResolution = 22;
constexpr uint32_t OverscanHead = 35;
constexpr uint32_t OverscanTail = 37;
constexpr uint32_t OverscanLeft = 39;
constexpr uint32_t OverscanRight = 41;
}  // namespace infotag

// Capability bits the device sets (bit n in byte n / 8, LSB first).
namespace capbit {
constexpr unsigned NoWithdrawInSingleMode = 0;  // single-sheet mode keeps the paper it holds (no withdrawal)
constexpr unsigned XyDifferent = 1;   // X and Y resolutions may differ
constexpr unsigned FeederPadding = 3;   // end-of-page padding of feeder pages from gamma entry 0
constexpr unsigned FlatbedPadding = 4;  // the same for flatbed pages
constexpr unsigned AdfBit2 = 5;       // window ADF capability bit 2 is understood
constexpr unsigned BatchFeeding = 7;  // batch feeding
constexpr unsigned RawFormat = 8;     // the job start reads the raw format
}  // namespace capbit

// Variations of the model that the launcher can ask for.
struct DeviceSetup {
    bool lineartMode = false;  // the mode list also offers device lineart (mode 0)
    // Capability bits that are set, bit n in byte n / 8 (LSB first).
    uint16_t capabilityBits = 0;
    uint16_t rawAbility = 0;     // the Ability word of the raw format
    unsigned rawSampleBits = 8;  // bits of one raw sample, 8 or 16 (high byte first in value, sent low byte first)
    bool rawPlanar = false;      // tag 21: colour raw lines hold a plane per colour, line by line
    bool faxBoard = false;       // a fax board takes data (0x52)
    int extraSource = -1;        // a further value in the source list (tag 9), -1 none
};

// The device information of this model. Sizes are in 1/300 inch.
TagStream deviceInformation(const DeviceSetup& setup);
// Bits 1, 5, 7 and 8: what the model sets unless the launcher asks otherwise.
uint16_t defaultCapabilityBits();
// The two bytes of the capability bit stream.
std::vector<uint8_t> capabilityBits(uint16_t bits);

}  // namespace emu::mfp

#endif
