// The bound functions of the loaded driver library. Each pointer is a global
// named exactly like the function it binds and stays null when the library
// lacks the name; every caller checks before calling.
#ifndef KS_LLD_BINDING_H
#define KS_LLD_BINDING_H

#include <cstddef>

#include "lld_api_types.h"

#define KS_LLD_NEWER_NAMES(X)                                                                        \
  X(KSInitializeDriver) X(KSTerminateDriver) X(KSInitializeDevice) X(KSTerminateDevice)              \
  X(KSGetDeviceList) X(KSGetDeviceAbility) X(KSSensorStatus) X(KSSetParameter) X(KSSetGamma)         \
  X(KSStartJob) X(KSStopJob) X(KSStartScan) X(KSStopScan) X(KSSetHWProcess) X(KSRequestImageInfo)    \
  X(KSDeviceStatus) X(KSReadNVMData) X(KSWriteNVMData) X(KSGeneralOperation) X(KSReleasePaper)       \
  X(KSMemFree) X(KSResetCalibrationData) X(KSDoCalibrationData) X(KSReadPushButton)

#define KS_LLD_FLAT_NAMES(X)                                                                         \
  X(InitializeDriver) X(InitializeScanner) X(TerminateDriver) X(GetScannerAbility)                   \
  X(GetScannerAbilityEx) X(ResetScanner) X(GetLastStatusCode) X(GetScannerStatusEx)                  \
  X(GetScannerStatus) X(StartScanJob) X(EndScanJob) X(GetADFStatus) X(SetScanParameter)              \
  X(SetGammaTable) X(SwitchStrip) X(TuneScanLength) X(StartScan) X(StopScan) X(GetBackgroundRaster)  \
  X(ReadScan) X(ReadScanEx) X(ReadScanEx2) X(DoCancel) X(GetEOPStatus) X(SetBatchScanParameter)      \
  X(SendPowerOffTime) X(SetPowerSavingTime) X(GetDeviceList) X(DestroyDeviceList) X(SelectDevice)    \
  X(ReadNVMData) X(WriteNVMData) X(SetNVRAMValue) X(GeneralOperation) X(ResetCalibrationData)        \
  X(DoCalibrationData) X(InitialButton) X(ReadPushButton)

#define KS_DECLARE_POINTER(name) extern "C" name##_t name;
KS_LLD_NEWER_NAMES(KS_DECLARE_POINTER)
KS_LLD_FLAT_NAMES(KS_DECLARE_POINTER)
#undef KS_DECLARE_POINTER

// Handle of the loaded driver library, and 1 when it serves the newer interface.
extern void* g_hDLL;
extern int g_bNewKsApi;

// One name to bind and the pointer that receives it.
struct LldBindingEntry {
  const char* name;
  void* slot;  // address of the function-pointer global
};

// The names of each family, in binding order.
const LldBindingEntry* NewerInterfaceBindings(size_t* count);
const LldBindingEntry* FlatInterfaceBindings(size_t* count);

// Looks every name up by itself in `library`; a missing name leaves null.
void BindEntries(void* library, const LldBindingEntry* entries, size_t count);
// Sets every pointer of both families to null.
void ClearLldBindings();

// Loads the model's driver library and binds one family; 1 on success, 0
// when none of the candidate files loads.
int LoadLLD(const char* model_name);

// The four candidate paths of a model's driver library, in search order;
// those beginning with an empty backend directory are left out.
size_t DriverLibraryCandidates(const char* backend_dir, const char* model_name, char out[4][512]);

#endif
