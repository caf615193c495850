// Per-run settings of the emulated multifunction device, from the
// launcher's "--device KG20,key=value,..." options.
#ifndef KS_EMU_MFP_OPTIONS_H
#define KS_EMU_MFP_OPTIONS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "device_information.h"
#include "mfp_fault_plan.h"

namespace emu::mfp {

struct FeederSetup {
    unsigned sheets = 0;            // sheets in the input tray at power-on
    uint32_t sheetLength = 3508;    // 1/300 inch (A4)
    std::vector<uint32_t> sheetLengths;  // lengths of the first sheets, in place of sheetLength
    uint32_t sheetWidth = 2480;     // 1/300 inch (A4), centred in the feeder's area
    unsigned multifeedSheet = 0;    // 1-based sheet that is a multi-feed, 0 none
    unsigned jamOnPickSheet = 0;    // 1-based sheet that jams when picked
    unsigned jamInSheet = 0;        // 1-based sheet that jams half-way through
    bool coverOpen = false;
    bool flatbedCoverOpen = false;
    uint64_t flatbedPageLines = 0;  // a flatbed page ends after this many lines, 0 at the window's end
    std::string reportPath;         // file rewritten with the feeder's counts after each change
};

struct MfpOptions {
    uint16_t productId = 0;
    std::string serial;
    bool printerInterfaceFirst = false;
    bool printerOnly = false;
    std::string tracePath;
    std::string nvramPath;
    uint8_t lightAtPowerOn = 1;     // 0 off, 1 ready
    unsigned warmupReads = 1;       // light reads that still answer "warming" after switching on
    uint64_t maxGrant = 0;          // cap on one read pass, 0 none
    uint64_t disconnectAfter = 0;   // transfers before the device goes away, 0 never
    FeederSetup feeder;
    DeviceSetup setup;
    FaultPlan faults;
};

// Throws std::invalid_argument naming the first unknown key or bad value.
MfpOptions parseMfpOptions(const std::map<std::string, std::string>& options);

}  // namespace emu::mfp

#endif
