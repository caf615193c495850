// Faults an emulated ZOD50 shows during one run. Sheet numbers count from 1
// over the whole run; 0 switches a fault off.
#ifndef KS_SIM_FAULT_PLAN_H
#define KS_SIM_FAULT_PLAN_H

#include <cstdint>

namespace emu::zod {

enum class MultifeedReport {
    Chunk,    // ASC/ASCQ 80 05 on the sheet's first image read
    PageEnd,  // ASC/ASCQ 80 16 on the read that ends the page
    Release,  // ASC/ASCQ 80 05 on the RELEASE UNIT that ends the sheet's page cycle
};

struct FaultPlan {
    bool coverOpen = false;            // ADF cover stays open (80 02)
    unsigned jamAtSheet = 0;           // paper jam (80 01) on that sheet's first read
    unsigned multifeedAtSheet = 0;     // multi-feed on that sheet
    MultifeedReport multifeedReport = MultifeedReport::PageEnd;
    unsigned lampWarmingChecks = 0;    // lamp reads answer "warming up" this often
    unsigned lampOffChecks = 0;        // then lamp reads answer "off" this often, or until switched on
    unsigned skewAtSheet = 0;          // the sheet is fed skewed (80 1C on its first image read, or by its release when that read ends the side)
    unsigned reserveBusy = 0;          // job reserves answered "busy" (90 00) this often
    uint64_t disconnectAfterTransfers = 0;  // the device vanishes after this many transfers
    unsigned delayPerTransferMs = 0;   // every transfer is answered this late
    uint16_t failSendType = 0;         // SENDs of this data type fail (hardware error 44 00); 0: none
    unsigned failSendAt = 0;           // only the Nth such SEND of the run fails; 0: every one
    unsigned jpegDamageAtSheet = 0;    // the JPEG of that sheet's front side breaks off half-way (an EOI there)
};

}  // namespace emu::zod

#endif
