// Field-by-field log dumps of the records the driver builds or receives.
#ifndef KSMFP_RECORD_DUMPS_H
#define KSMFP_RECORD_DUMPS_H

#include <cstdint>

#include "flat_interface.h"
#include "protocol/ksmfp_packets.h"

namespace ksmfp {

void DumpSCANNERABILITY(const SCANNERABILITY* pScannerAbility);
void DumpSCANNERABILITYEX(const SCANNERABILITYEX* pScannerAbilityEx);
void DumpNVMDATA(const NVMDATA* pNVMDATA);
// The three bit-field bytes at the start of a pre-gamma index.
void DumpPRE_GAMMA_INDEX(const std::uint8_t* pPRE_GAMMA_INDEX);

void DumpSCANPARAMETER(const SCANPARAMETER* pScanParameter);
void DumpKSMFP_ScanWindow(const KSMFP_ScanWindow* pKSMFP_ScanWindow);
void DumpSetRawDataControl(const SetRawDataControl* pSetRawDataControl);
void DumpKSMFP_RawParameter(const KSMFP_RawParameter* pKSMFP_RawParameter);
void DumpKSMFP_RawFormat(const KSMFP_RawFormat* pKSMFP_RawFormat);
void DumpFLASHRAMINFO(const FLASHRAMINFO* pFLASHRAMINFO);
void DumpRAWDATAINFO(const RAWDATAINFO* pRawDataInfo);
void DumpBACKUPINFO(const KSMFP_BackupInfo* pBackupInfo);

}  // namespace ksmfp

#endif
