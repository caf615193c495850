// Identity of the emulated multifunction device. The emulator keeps its own
// copy of the maker's build-time values so that it shares nothing with the
// driver it is tested against.
#ifndef KS_EMU_MFP_IDENTITY_H
#define KS_EMU_MFP_IDENTITY_H

#include <cstdint>

namespace emu::mfp {

constexpr uint16_t kVendorId = 0x3F10;
constexpr uint16_t kProductIdA = 0x0210;
constexpr uint16_t kProductIdB = 0x0211;
constexpr uint16_t kProductIdC = 0x0212;
constexpr const char* kModelName = "KG20";
constexpr const char* kVendorText = "KESTOVA";
constexpr const char* kFirmwareText = "1.00";
constexpr const char* kDefaultSerial = "KG20EMU00001";

// Bulk endpoints the driver reads from and writes to.
constexpr uint8_t kBulkOutEndpoint = 0x02;
constexpr uint8_t kBulkInEndpoint = 0x82;

}  // namespace emu::mfp

#endif
