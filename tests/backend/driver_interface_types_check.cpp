// The backend binds the drivers by name; its function types must be the
// ones the drivers declare, or a call through a bound pointer breaks. Only
// compiled: the build fails when a type differs.
#include <type_traits>

#include "flat_interface.h"
#include "ksapi_interface.h"
#include "loading/lld_api_types.h"

#define KS_SAME_TYPE(name) \
  static_assert(std::is_same<decltype(&::name), name##_t>::value, "function type of " #name);

KS_SAME_TYPE(KSInitializeDriver)
KS_SAME_TYPE(KSTerminateDriver)
KS_SAME_TYPE(KSInitializeDevice)
KS_SAME_TYPE(KSTerminateDevice)
KS_SAME_TYPE(KSDeviceStatus)
KS_SAME_TYPE(KSGetDeviceAbility)
KS_SAME_TYPE(KSGetDeviceList)
KS_SAME_TYPE(KSMemFree)
KS_SAME_TYPE(KSGeneralOperation)
KS_SAME_TYPE(KSSetParameter)
KS_SAME_TYPE(KSSetGamma)
KS_SAME_TYPE(KSSetHWProcess)
KS_SAME_TYPE(KSReadNVMData)
KS_SAME_TYPE(KSWriteNVMData)
KS_SAME_TYPE(KSResetCalibrationData)
KS_SAME_TYPE(KSDoCalibrationData)

KS_SAME_TYPE(InitializeDriver)
KS_SAME_TYPE(InitializeScanner)
KS_SAME_TYPE(TerminateDriver)
KS_SAME_TYPE(GetScannerAbility)
KS_SAME_TYPE(GetScannerAbilityEx)
KS_SAME_TYPE(ResetScanner)
KS_SAME_TYPE(GetLastStatusCode)
KS_SAME_TYPE(GetScannerStatusEx)
KS_SAME_TYPE(GetScannerStatus)
KS_SAME_TYPE(StartScanJob)
KS_SAME_TYPE(EndScanJob)
KS_SAME_TYPE(GetADFStatus)
KS_SAME_TYPE(SetScanParameter)
KS_SAME_TYPE(SetGammaTable)
KS_SAME_TYPE(SwitchStrip)
KS_SAME_TYPE(TuneScanLength)
KS_SAME_TYPE(StartScan)
KS_SAME_TYPE(StopScan)
KS_SAME_TYPE(GetBackgroundRaster)
KS_SAME_TYPE(ReadScan)
KS_SAME_TYPE(ReadScanEx)
KS_SAME_TYPE(DoCancel)
KS_SAME_TYPE(GetEOPStatus)
KS_SAME_TYPE(ReadNVMData)
KS_SAME_TYPE(WriteNVMData)
KS_SAME_TYPE(SetNVRAMValue)
KS_SAME_TYPE(GeneralOperation)
KS_SAME_TYPE(InitialButton)
KS_SAME_TYPE(ReadPushButton)
