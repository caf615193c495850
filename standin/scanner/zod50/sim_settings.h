// Identifiers the emulated scanners present. They are the emulator's own
// copy of the build settings: the device side shares no header with the
// drivers, so a value changed on one side only shows up as a failing test.
#ifndef KS_SIM_SETTINGS_H
#define KS_SIM_SETTINGS_H

#include <cstdint>

namespace emu::settings {

constexpr uint16_t kVendorId = 0x3F10;
constexpr uint16_t kProductZod50 = 0x0150;
constexpr const char* kManufacturer = "Kestova";
constexpr const char* kZod50Product = "ZOD50";
constexpr const char* kDefaultSerial = "ZOD50EMU0001";

}  // namespace emu::settings

#endif
