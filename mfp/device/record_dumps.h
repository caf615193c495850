// Field-by-field log dumps of the records the driver builds or receives.
#ifndef KSMFP_RECORD_DUMPS_H
#define KSMFP_RECORD_DUMPS_H

#include <cstdint>

#include "flat_interface.h"

namespace ksmfp {

void DumpSCANNERABILITY(const SCANNERABILITY* pScannerAbility);
void DumpSCANNERABILITYEX(const SCANNERABILITYEX* pScannerAbilityEx);
void DumpNVMDATA(const NVMDATA* pNVMDATA);
// The three bit-field bytes at the start of a pre-gamma index.
void DumpPRE_GAMMA_INDEX(const std::uint8_t* pPRE_GAMMA_INDEX);

}  // namespace ksmfp

#endif
