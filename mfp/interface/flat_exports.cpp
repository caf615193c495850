// The flat exports that forward to the driver object: a trace line on
// entry, the operation of the same name, a trace line with the result.
// Without a driver object they return FALSE (0) and call nothing.
#include "flat_interface.h"
#include "interface/export_macro.h"
#include "interface/exported_data.h"
#include "interface/forward_call.h"
#include "interface/ksapi_driver_interface.h"
#include "os/debug.h"

extern "C" {

// The flat function and the driver's member share one name. Calling through drv selects the
// member; an unqualified call would recurse into this function.
KSMFP_EXPORT BOOL WINAPI InitializeScanner(void) {
    // Written before the driver is reached, so a call that does not come back leaves an entry
    // without its matching result line.
    KSMFP_LOG("=> BOOL WINAPI InitializeScanner( void )");
    // The result is kept in a local so that the next trace line can print it before it is returned
    // unchanged. A 0 may come from the operation itself or from the path without a driver object,
    // and the return value alone does not tell the two apart.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.InitializeScanner(); });
    // The cast gives %d the int it expects, whichever integer type BOOL stands for.
    KSMFP_LOG("<= BOOL WINAPI InitializeScanner( void ), ret=%d", static_cast<int>(ret));
    return ret;
}

// C linkage leaves the parameter types out of the exported name. After a change to this signature,
// callers built against the former one would still link but pass mismatched arguments.
KSMFP_EXPORT BOOL WINAPI SetGammaTable(BYTE* GammaTable, BYTE Color, WORD Size) {
    KSMFP_LOG("=> BOOL WINAPI SetGammaTable(BYTE* GammaTable ,BYTE Color ,WORD Size)");
    // Color and Size are forwarded as given. Nothing here relates Size to the memory behind
    // GammaTable, so the caller has to supply a matching pair.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetGammaTable(GammaTable, Color, Size); });
    KSMFP_LOG("<= BOOL WINAPI SetGammaTable, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetScannerAbility(LPSCANNERABILITY pAbility) {
    KSMFP_LOG("=> BOOL WINAPI GetScannerAbility(LPSCANNERABILITY pAbility)");
    // The structure is not written when there is no driver object, so test the return value before
    // reading pAbility.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetScannerAbility(pAbility); });
    KSMFP_LOG("<= BOOL WINAPI GetScannerAbility, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetScannerAbilityEx(LPSCANNERABILITYEX pAbilityEx) {
    KSMFP_LOG("=> BOOL WINAPI GetScannerAbilityEx(LPSCANNERABILITYEX pAbilityEx)");
    // The extended query has its own driver operation and is not built on GetScannerAbility; a
    // change made to one path does not carry over to the other.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetScannerAbilityEx(pAbilityEx); });
    KSMFP_LOG("<= BOOL WINAPI GetScannerAbilityEx, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadNVMData(LPNVMDATA pNvmData) {
    KSMFP_LOG("=> BOOL WINAPI ReadNVMData(LPNVMDATA pNvmData)");
    // Only the pointer is passed on. This function neither copies nor frees the block, so it stays
    // the property of the caller.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadNVMData(pNvmData); });
    KSMFP_LOG("<= BOOL WINAPI ReadNVMData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI WriteNVMData(LPNVMDATA pNvmData) {
    KSMFP_LOG("=> BOOL WINAPI WriteNVMData(LPNVMDATA pNvmData)");
    // Takes the same pointer type as ReadNVMData, so one structure can serve a read, a change and
    // a write. Nothing in these two functions ties the read to the later write; keeping such a
    // sequence undisturbed is up to the caller.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.WriteNVMData(pNvmData); });
    KSMFP_LOG("<= BOOL WINAPI WriteNVMData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetScanParameter(LPSCANPARAMETER pParameter) {
    KSMFP_LOG("=> BOOL WINAPI SetScanParameter(LPSCANPARAMETER pParameter)");
    // The parameter block is not examined at this level, so a verdict on its contents can only
    // come from the driver's return value.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetScanParameter(pParameter); });
    KSMFP_LOG("<= BOOL WINAPI SetScanParameter, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadScan(BYTE* pStatus, BYTE* pBuffer, DWORD Count) {
    KSMFP_LOG("=> BOOL WINAPI ReadScan(BYTE* pStatus ,BYTE* pBuffer ,DWORD Count)");
    // pStatus and pBuffer are both BYTE*, so swapping them would still compile. Keep the order of
    // status, buffer and count in step with the driver's member.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadScan(pStatus, pBuffer, Count); });
    KSMFP_LOG("<= BOOL WINAPI ReadScan, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadScanEx(IO_STATUS* IO_Status) {
    KSMFP_LOG("=> BOOL WINAPI ReadScanEx(IO_STATUS *IO_Status)");
    // One IO_STATUS pointer takes the place of ReadScan's three arguments. The call goes to a
    // separate driver operation rather than through ReadScan.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadScanEx(IO_Status); });
    KSMFP_LOG("<= BOOL WINAPI ReadScanEx, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI StartScanJob(void) {
    KSMFP_LOG("=> BOOL WINAPI StartScanJob(void)");
    // The driver operation takes a flag that the flat function does not expose. It is fixed to
    // true here, so callers of this export cannot ask for the false case, and adding a parameter
    // for it would change the exported signature.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.StartScanJob(true); });
    KSMFP_LOG("<= BOOL WINAPI StartScanJob, ret=%d", static_cast<int>(ret));
    return ret;
}

// StartScanJob, StartScan, StopScan and EndScanJob keep no record of one another at this level.
// Each is forwarded in whatever order the caller uses, so a rule about that order has to be kept
// by the caller or applied by the driver object.
KSMFP_EXPORT BOOL WINAPI StartScan(void) {
    KSMFP_LOG("=> BOOL WINAPI StartScan(void)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.StartScan(); });
    KSMFP_LOG("<= BOOL WINAPI StartScan, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI StopScan(void) {
    KSMFP_LOG("=> BOOL WINAPI StopScan(void)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.StopScan(); });
    KSMFP_LOG("<= BOOL WINAPI StopScan, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI EndScanJob(void) {
    KSMFP_LOG("=> BOOL WINAPI EndScanJob(void)");
    // This function does not call StopScan first; the driver's EndScanJob is the one operation it
    // invokes.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.EndScanJob(); });
    KSMFP_LOG("<= BOOL WINAPI EndScanJob, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetEOPStatus(void) {
    KSMFP_LOG("=> BOOL WINAPI GetEOPStatus(void)");
    // There is no out parameter, so the status is the return value itself, and FALSE is also what
    // a caller sees without a driver object. GetEOPStatusEx has a separate pointer for its status.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetEOPStatus(); });
    KSMFP_LOG("<= BOOL WINAPI GetEOPStatus, ret=%d", static_cast<int>(ret));
    return ret;
}

// Mode is a BYTE, so a wider integer loses its upper bits at the call: 256 arrives as 0. The trace
// does not show the value.
KSMFP_EXPORT BOOL WINAPI SetPrintPortMode(BYTE Mode) {
    KSMFP_LOG("=> BOOL WINAPI SetPrintPortMode( BYTE Mode )");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetPrintPortMode(Mode); });
    KSMFP_LOG("<= BOOL WINAPI SetPrintPortMode, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendRawDataControl(LPSetRawDataControl lpRawDataControl) {
    KSMFP_LOG("=> BOOL WINAPI SendRawDataControl(LPSetRawDataControl lpRawDataControl)");
    // The structure goes by pointer, so it has to stay valid at least until this call returns.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendRawDataControl(lpRawDataControl); });
    KSMFP_LOG("<= BOOL WINAPI SendRawDataControl, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetRepairValueToNVRam(LPInitNVMData pNvmData) {
    KSMFP_LOG("=> BOOL WINAPI SetRepairValueToNVRam(LPInitNVMData pNvmData)");
    // SetRepairValueToNVRam, InitializeNVM and CheckNVMData take the same pointer type. The
    // compiler would therefore accept any of the three member names in this lambda, and only the
    // name decides which operation runs.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetRepairValueToNVRam(pNvmData); });
    KSMFP_LOG("<= BOOL WINAPI SetRepairValueToNVRam, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI InitializeNVM(LPInitNVMData pNvmData) {
    KSMFP_LOG("=> BOOL WINAPI InitializeNVM(LPInitNVMData pNvmData)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.InitializeNVM(pNvmData); });
    KSMFP_LOG("<= BOOL WINAPI InitializeNVM, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI CheckNVMData(LPInitNVMData pNvmData) {
    KSMFP_LOG("=> BOOL WINAPI CheckNVMData( LPInitNVMData pNvmData)");
    // FALSE is not proof that the data was checked and found wrong, since the path without a
    // driver object gives the same answer.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.CheckNVMData(pNvmData); });
    KSMFP_LOG("<= BOOL WINAPI CheckNVMData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI MotorSpeedTest(DWORD startSpeed, DWORD targetSpeed, WORD accSteps, DWORD travelSteps, BYTE stepType, WORD runs, float gammaCurve) {
    // The trace records the signature and not the values, so the speeds and step counts of a
    // failed run cannot be recovered from it.
    KSMFP_LOG("=> BOOL WINAPI MotorSpeedTest(DWORD startSpeed,DWORD targetSpeed,WORD accSteps,DWORD travelSteps,BYTE stepType,WORD runs, float gammaCurve)");
    // The seven arguments are arithmetic types that convert to one another implicitly, so two
    // swapped ones would compile. Their order has to follow the driver's member: the two speeds,
    // the two step counts, the step type, the runs and the curve.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.MotorSpeedTest(startSpeed, targetSpeed, accSteps, travelSteps, stepType, runs, gammaCurve); });
    KSMFP_LOG("<= BOOL WINAPI MotorSpeedTest, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI TestNVM(void) {
    KSMFP_LOG("=> BOOL WINAPI TestNVM(void)");
    // No parameter can carry details back, so the caller learns the outcome from one number.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.TestNVM(); });
    KSMFP_LOG("<= BOOL WINAPI TestNVM, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ShadingCalibration(BYTE status) {
    KSMFP_LOG("=> BOOL WINAPI ShadingCalibration(BYTE status)");
    // status is passed by value, so despite its name it carries a value into the driver and cannot
    // bring one out.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ShadingCalibration(status); });
    KSMFP_LOG("<= BOOL WINAPI ShadingCalibration, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetLightStatus(BYTE* pstatus) {
    KSMFP_LOG("=> BOOL WINAPI GetLightStatus(BYTE *pstatus)");
    // On the path without a driver object the byte behind pstatus keeps its earlier content, which
    // could pass for a fresh reading if the return value is ignored.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetLightStatus(pstatus); });
    KSMFP_LOG("<= BOOL WINAPI GetLightStatus, ret=%d", static_cast<int>(ret));
    return ret;
}

// scanLines is a WORD and holds at most 65535. A caller's 70000 would arrive as 4464, that is
// 70000 minus 65536, so larger counts must be limited before the call.
KSMFP_EXPORT BOOL WINAPI TruncateScanLength(WORD scanLines) {
    KSMFP_LOG("=> BOOL WINAPI TruncateScanLength(WORD scanLines)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.TruncateScanLength(scanLines); });
    KSMFP_LOG("<= BOOL WINAPI TruncateScanLength, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetEOPStatusEx(LPBYTE pStatusEx) {
    KSMFP_LOG("=> BOOL WINAPI GetEOPStatusEx(LPBYTE pStatusEx)");
    // No length goes with pStatusEx. The driver operation sets how many bytes are needed, and the
    // caller's buffer has to match that.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetEOPStatusEx(pStatusEx); });
    KSMFP_LOG("<= BOOL WINAPI GetEOPStatusEx, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SlowDownScanSpeed(void) {
    KSMFP_LOG("=> BOOL WINAPI SlowDownScanSpeed(void)");
    // Neither this function nor SpeedUpScanSpeed takes an amount, and no speed is remembered here,
    // so how far one call moves the speed is left to the driver.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SlowDownScanSpeed(); });
    KSMFP_LOG("<= BOOL WINAPI SlowDownScanSpeed, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SpeedUpScanSpeed(void) {
    KSMFP_LOG("=> BOOL WINAPI SpeedUpScanSpeed(void)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SpeedUpScanSpeed(); });
    KSMFP_LOG("<= BOOL WINAPI SpeedUpScanSpeed, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetGamma16BitTable(LPWORD GammaTable, BYTE Color, WORD Size) {
    KSMFP_LOG("=> BOOL WINAPI SetGamma16BitTable(LPWORD GammaTable, BYTE Color, WORD Size)");
    // The entries are WORDs here and BYTEs in SetGammaTable, yet Size is not scaled to suit: a
    // caller's 256 reaches the driver as 256 and not as 512.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetGamma16BitTable(GammaTable, Color, Size); });
    KSMFP_LOG("<= BOOL WINAPI SetGamma16BitTable, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetRawDataInfo(LPRAWDATAINFO pRawInfo) {
    KSMFP_LOG("=> BOOL WINAPI GetRawDataInfo(LPRAWDATAINFO pRawInfo)");
    // Caller and driver read the same memory through this pointer, so both must be built with the
    // same layout of the structure.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetRawDataInfo(pRawInfo); });
    KSMFP_LOG("<= BOOL WINAPI GetRawDataInfo, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI DoHousekeeping(PHousekeepingData pHouseData) {
    KSMFP_LOG("=> BOOL WINAPI DoHousekeeping(PHousekeepingData  pHouseData)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.DoHousekeeping(pHouseData); });
    KSMFP_LOG("<= BOOL WINAPI DoHousekeeping, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetSpeedMode(BYTE Mode) {
    KSMFP_LOG("=> BOOL WINAPI SetSpeedMode(BYTE Mode)");
    // Does not pass through SlowDownScanSpeed or SpeedUpScanSpeed; the three speed calls meet only
    // in the driver object.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetSpeedMode(Mode); });
    KSMFP_LOG("<= BOOL WINAPI SetSpeedMode, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI DoCalibration(BYTE Type, BYTE Mode, BYTE Bits) {
    KSMFP_LOG("=> BOOL WINAPI DoCalibration(BYTE Type, BYTE Mode, BYTE Bits)");
    // Type, Mode and Bits are neighbouring BYTEs, so the compiler cannot notice a wrong order. A
    // call with 1, 2, 8 has to reach the driver as 1, 2, 8.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.DoCalibration(Type, Mode, Bits); });
    KSMFP_LOG("<= BOOL WINAPI DoCalibration, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetColorMatrix(LPCOLORMATRIX pMatrix) {
    KSMFP_LOG("=> BOOL WINAPI GetColorMatrix(LPCOLORMATRIX pMatrix )");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetColorMatrix(pMatrix); });
    KSMFP_LOG("<= BOOL WINAPI GetColorMatrix, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetLCD_String(BYTE* String, BYTE* Length) {
    KSMFP_LOG("=> BOOL WINAPI GetLCD_String (BYTE* String, BYTE* Length)");
    // Length is a pointer here but a plain value in SetLCD_String, so the driver can write a count
    // back through it. Being a BYTE, that count cannot exceed 255.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetLCD_String(String, Length); });
    KSMFP_LOG("<= BOOL WINAPI GetLCD_String, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetLCD_String(BYTE* String, BYTE Length) {
    KSMFP_LOG("=> BOOL WINAPI SetLCD_String (BYTE* String, BYTE Length)");
    // String is not const, so the signature does not promise that the caller's text stays
    // unchanged. Length is sent as given and is not worked out from a terminator.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetLCD_String(String, Length); });
    KSMFP_LOG("<= BOOL WINAPI SetLCD_String, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI DetectOtherAccessories(BYTE* result, WORD size) {
    KSMFP_LOG("=> BOOL WINAPI DetectOtherAccessories(BYTE *result,WORD size)");
    // size is the only bound on result that the driver receives, so it must not state more than
    // the buffer holds.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.DetectOtherAccessories(result, size); });
    KSMFP_LOG("<= BOOL WINAPI DetectOtherAccessories, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetPowerSaveTime(WORD Delay) {
    KSMFP_LOG("=> BOOL WINAPI SetPowerSaveTime(WORD Delay)");
    // Delay passes through without unit conversion or clamping; 0 and 65535 are forwarded like the
    // values between them.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetPowerSaveTime(Delay); });
    KSMFP_LOG("<= BOOL WINAPI SetPowerSaveTime, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI FlatbedTransLightSwitch(BYTE Mode) {
    KSMFP_LOG("=> BOOL WINAPI FlatbedTransLightSwitch(BYTE Mode)");
    // Mode is not compared with a list of known modes here, so an unsupported one still reaches
    // the driver.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.FlatbedTransLightSwitch(Mode); });
    KSMFP_LOG("<= BOOL WINAPI FlatbedTransLightSwitch, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ResetPushButton(void) {
    KSMFP_LOG("=> BOOL WINAPI ResetPushButton( void )");
    // No button state is cached at this level; the reset and a later CheckPushButton are connected
    // only through the driver object.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ResetPushButton(); });
    KSMFP_LOG("<= BOOL WINAPI ResetPushButton( void ), ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI CheckPushButton(WORD* model) {
    KSMFP_LOG("=> BOOL WINAPI CheckPushButton( WORD *model )");
    // The return value and the WORD behind model are separate channels, so look at the WORD only
    // after checking the return value.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.CheckPushButton(model); });
    KSMFP_LOG("<= BOOL WINAPI CheckPushButton, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI LampOn(void) {
    KSMFP_LOG("=> BOOL WINAPI LampOn( void )");
    // LampOn and LampOff share no flag here, so a repeated call is forwarded again instead of
    // being skipped.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.LampOn(); });
    KSMFP_LOG("<= BOOL WINAPI LampOn, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI LampOff(void) {
    KSMFP_LOG("=> BOOL WINAPI LampOff( void )");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.LampOff(); });
    KSMFP_LOG("<= BOOL WINAPI LampOff, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT DWORD WINAPI TuneScanLength(WORD wDirection, WORD wLines, BYTE byPortion) {
    KSMFP_LOG("DWORD  WINAPI  TuneScanLength(WORD wDirection, WORD wLines, BYTE byPortion)");
    // The template argument is DWORD to match the return type, so the driver's result does not
    // pass through BOOL on its way out. Without a driver object the answer is still 0, which looks
    // like a driver result of 0.
    DWORD ret = ksmfp::forwardCall<DWORD>([&](KSAPI_Driver_Interface& drv) { return drv.TuneScanLength(wDirection, wLines, byPortion); });
    // Only the traced copy is turned into an int. A result of 4294967295 would print as -1 while
    // the caller still receives the full DWORD.
    KSMFP_LOG("<= BOOL WINAPI TuneScanLength, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT DWORD WINAPI SwitchStrip(WORD wStripColor) {
    KSMFP_LOG("DWORD WINAPI  SwitchStrip(WORD wStripColor)");
    // A DWORD, as in TuneScanLength, can hold more than TRUE and FALSE, so comparing the result
    // with TRUE could miss other nonzero values.
    DWORD ret = ksmfp::forwardCall<DWORD>([&](KSAPI_Driver_Interface& drv) { return drv.SwitchStrip(wStripColor); });
    KSMFP_LOG("<= BOOL WINAPI SwitchStrip, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI WriteFlashRAMData(BYTE* pBuffer, DWORD dwSize, BYTE bFRType) {
    KSMFP_LOG("=> BOOL WINAPI WriteFlashRAMData(BYTE* pBuffer, DWORD dwSize, BYTE bFRType)");
    // The order is buffer, size, type, whereas MFPWriteFlashRAMData takes address, buffer, size.
    // Arguments cannot be carried over from one call to the other by position.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.WriteFlashRAMData(pBuffer, dwSize, bFRType); });
    KSMFP_LOG("<= BOOL WINAPI WriteFlashRAMData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadFlashRAMData(LPBYTE pBuffer, DWORD dwSize, BYTE bFRType) {
    KSMFP_LOG("=> BOOL WINAPI ReadFlashRAMData(LPBYTE pBuffer, DWORD dwSize, BYTE bFRType)");
    // Here the buffer is the destination, so dwSize must not be larger than the memory the caller
    // set aside. bFRType comes last, as in WriteFlashRAMData.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadFlashRAMData(pBuffer, dwSize, bFRType); });
    KSMFP_LOG("<= BOOL WINAPI ReadFlashRAMData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadFlashRAMInfo(LPFLASHRAMINFO pFlashRAMInfo) {
    KSMFP_LOG("=> BOOL WINAPI ReadFlashRAMInfo(LPFLASHRAMINFO pFlashRAMInfo)");
    // There is no size argument; the structure type alone fixes how much memory the caller
    // provides.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadFlashRAMInfo(pFlashRAMInfo); });
    KSMFP_LOG("<= BOOL WINAPI ReadFlashRAMInfo, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadPushButton(LPREADBUTTONINDEX pBtnIndex) {
    KSMFP_LOG("=> BOOL WINAPI ReadPushButton(LPREADBUTTONINDEX pBtnIndex)");
    // A different driver operation from CheckPushButton, with a different argument type, so
    // neither call can stand in for the other.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadPushButton(pBtnIndex); });
    KSMFP_LOG("<= BOOL WINAPI ReadPushButton, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI InitialButton(LPBUTTONINFO pBtnInfo) {
    KSMFP_LOG("=> BOOL WINAPI InitialButton( LPBUTTONINFO pBtnInfo )");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.InitialButton(pBtnInfo); });
    KSMFP_LOG("<= BOOL WINAPI InitialButton, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetADFStatus(BYTE* pStatus) {
    KSMFP_LOG("=> BOOL WINAPI GetADFStatus(BYTE* pStatus)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetADFStatus(pStatus); });
    KSMFP_LOG("<= BOOL WINAPI GetADFStatus, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetColorMatrix(LPCOLORMATRIX pMatrix) {
    KSMFP_LOG("=> BOOL WINAPI SetColorMatrix(LPCOLORMATRIX pMatrix )");
    // Takes the same pointer type as GetColorMatrix, so a matrix structure filled there can be
    // handed in here without conversion.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetColorMatrix(pMatrix); });
    KSMFP_LOG("<= BOOL WINAPI SetColorMatrix, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI DetectFirmwareStatus(FirmwareStatus* firmwareStatus) {
    KSMFP_LOG("=> BOOL WINAPI DetectFirmwareStatus(FirmwareStatus *firmwareStatus)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.DetectFirmwareStatus(firmwareStatus); });
    KSMFP_LOG("<= BOOL WINAPI DetectFirmwareStatus, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendAsicRegister(WORD Address, BYTE data) {
    KSMFP_LOG("=> BOOL WINAPI SendAsicRegister(WORD Address, BYTE data)");
    // SendAsicRegister and WriteAsicRegister have identical parameters but separate driver
    // operations. Do not merge them on the strength of the signatures; nothing here shows that
    // their effects are equal.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendAsicRegister(Address, data); });
    KSMFP_LOG("<= BOOL WINAPI SendAsicRegister, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ResetScanner(LPSCANPARAMETER pParam) {
    KSMFP_LOG("=> BOOL WINAPI ResetScanner(LPSCANPARAMETER pParam)");
    // Takes the same block type as SetScanParameter but does not call that function, so what the
    // reset does with the parameters is decided by the driver.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ResetScanner(pParam); });
    KSMFP_LOG("<= BOOL WINAPI ResetScanner, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI DownLoadFirmware(LPBYTE filename) {
    KSMFP_LOG("=> BOOL WINAPI DownLoadFirmware(LPBYTE filename)");
    // This function makes no DetectFirmwareStatus call beforehand, so a caller who needs the
    // status first has to ask for it. filename is typed as bytes, and the pointer goes on without
    // a character set conversion.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.DownLoadFirmware(filename); });
    KSMFP_LOG("<= BOOL WINAPI DownLoadFirmware, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetControlPanelParm(BYTE Index, BYTE Value) {
    KSMFP_LOG("=> BOOL WINAPI SetControlPanelParm (BYTE Index, BYTE Value)");
    // Both arguments are BYTEs, so 3, 10 and 10, 3 compile equally well; the index is the first
    // one.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetControlPanelParm(Index, Value); });
    KSMFP_LOG("<= BOOL WINAPI SetControlPanelParm, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetControlPanelParm(BYTE Index, BYTE* Value) {
    KSMFP_LOG("=> BOOL WINAPI GetControlPanelParm (BYTE Index, BYTE *Value)");
    // Index keeps the first place as in SetControlPanelParm, but Value is now an address, which
    // lets the driver store the answer in the caller's variable.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetControlPanelParm(Index, Value); });
    KSMFP_LOG("<= BOOL WINAPI GetControlPanelParm, ret=%d", static_cast<int>(ret));
    return ret;
}

// Address is a WORD, so a wider constant loses its upper bits at the call: 0x12345 would arrive as
// 0x2345 and name another register.
KSMFP_EXPORT BOOL WINAPI WriteAsicRegister(WORD Address, BYTE data) {
    KSMFP_LOG("=> BOOL WINAPI WriteAsicRegister(WORD Address, BYTE data)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.WriteAsicRegister(Address, data); });
    KSMFP_LOG("<= BOOL WINAPI WriteAsicRegister, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadAsicRegister(WORD Address, BYTE* data) {
    KSMFP_LOG("=> BOOL WINAPI ReadAsicRegister(WORD Address, BYTE *data)");
    // data needs room for a BYTE, and that byte stays as it was if the driver is not reached.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadAsicRegister(Address, data); });
    KSMFP_LOG("<= BOOL WINAPI ReadAsicRegister, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI DoPaperFeed(void) {
    KSMFP_LOG("=> BOOL WINAPI DoPaperFeed( void )");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.DoPaperFeed(); });
    KSMFP_LOG("<= BOOL WINAPI DoPaperFeed, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetConvolution(BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE Scale) {
    KSMFP_LOG("=> BOOL WINAPI SetConvolution (BYTE a, BYTE b, BYTE c, BYTE d, BYTE e, BYTE Scale)");
    // Six BYTEs in a row give the compiler nothing to check, so compare their order with the
    // driver's member by eye after an edit. Scale comes last.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetConvolution(a, b, c, d, e, Scale); });
    KSMFP_LOG("<= BOOL WINAPI SetConvolution, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadCaliFormat(CALI_FORMAT* caliFormat) {
    KSMFP_LOG("=> BOOL WINAPI  ReadCaliFormat(CALI_FORMAT  *caliFormat)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadCaliFormat(caliFormat); });
    KSMFP_LOG("<= BOOL WINAPI ReadCaliFormat, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadPRNURaw(BYTE* prnuRaw, DWORD* dataSize) {
    KSMFP_LOG("=> BOOL WINAPI ReadPRNURaw(BYTE *prnuRaw,DWORD *dataSize)");
    // The one size the driver receives is the DWORD behind dataSize. Give it a definite value
    // before the call rather than leave it uninitialised.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadPRNURaw(prnuRaw, dataSize); });
    KSMFP_LOG("<= BOOL WINAPI ReadPRNURaw, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SaveFirmDebug(void) {
    KSMFP_LOG("=> BOOL WINAPI SaveFirmDebug(void)");
    // The caller names no destination, so where the debug data goes is not chosen through this
    // call.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SaveFirmDebug(); });
    KSMFP_LOG("<= BOOL WINAPI SaveFirmDebug, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod) {
    KSMFP_LOG("=> BOOL WINAPI SendEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod)");
    // ReadEdgeData has exactly this parameter list, so a wrapper copied from the other that kept
    // the wrong member name would still compile and move the data in the opposite direction.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendEdgeData(pEdgeData, ScanMethod); });
    KSMFP_LOG("<= BOOL WINAPI SendEdgeData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod) {
    KSMFP_LOG("=> BOOL WINAPI ReadEdgeData(LPLeadingSizeEdgeData pEdgeData, BYTE ScanMethod)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadEdgeData(pEdgeData, ScanMethod); });
    KSMFP_LOG("<= BOOL WINAPI ReadEdgeData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetMemberOfStructure(KSDS_TAG StructureTag, KSDSM_TAG MemberTag, void* pData, DWORD dwSize, DWORD* pdwReturnedSize) {
    // The entry line shortens the parameter list to dots, so neither the tags nor the size can be
    // read from the log.
    KSMFP_LOG("BOOL  WINAPI  SetMemberOfStructure(...)");
    // pData is untyped. The two tags and dwSize are all the driver is told about it, so they have
    // to agree with the object behind the pointer. pdwReturnedSize is a separate pointer, which
    // leaves the caller's dwSize unchanged.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetMemberOfStructure(StructureTag, MemberTag, pData, dwSize, pdwReturnedSize); });
    KSMFP_LOG("<= BOOL WINAPI SetMemberOfStructure, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadLcdInformation(LPpannel_info pPannelInfo) {
    KSMFP_LOG("=> BOOL WINAPI  ReadLcdInformation(LPpannel_info pPannelInfo)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadLcdInformation(pPannelInfo); });
    KSMFP_LOG("<= BOOL WINAPI ReadLcdInformation, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadAppList(LPDWORD checksum) {
    KSMFP_LOG("=> BOOL WINAPI  ReadAppList(LPDWORD checksum )");
    // The checksum goes by pointer here and by value in SendAppList, so the caller passes an
    // address now and the number itself when sending.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadAppList(checksum); });
    KSMFP_LOG("<= BOOL WINAPI ReadAppList, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendAppList(DWORD checksum) {
    KSMFP_LOG("=> BOOL WINAPI SendAppList(DWORD checksum)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendAppList(checksum); });
    KSMFP_LOG("<= BOOL WINAPI SendAppList, ret=%d", static_cast<int>(ret));
    return ret;
}

// totalsizes is a WORD, so one call can describe at most 65535; a caller's 65536 would arrive as
// 0.
KSMFP_EXPORT BOOL WINAPI SendApplistAndCheckSum(WORD totalsizes, LPVOID pApplistData) {
    KSMFP_LOG("=> BOOL WINAPI SendApplistAndCheckSum(WORD totalsizes , LPVOID  pApplistData  )");
    // Despite the name, no checksum is worked out here and no argument is set aside for one. The
    // driver gets just the size and the pointer.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendApplistAndCheckSum(totalsizes, pApplistData); });
    KSMFP_LOG("<= BOOL WINAPI SendApplistAndCheckSum, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendApplistKey(void) {
    KSMFP_LOG("=> BOOL WINAPI SendApplistKey( void )");
    // The caller supplies no key and none is added here; the driver operation is called without
    // arguments.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendApplistKey(); });
    KSMFP_LOG("<= BOOL WINAPI SendApplistKey, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendPrintableArea(LPPrintableArea pPrintableArea) {
    KSMFP_LOG("=> BOOL WINAPI SendPrintableArea(LPPrintableArea pPrintableArea)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendPrintableArea(pPrintableArea); });
    KSMFP_LOG("<= BOOL WINAPI SendPrintableArea, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetSimulatePushButton(LPSimulatePushButton pPushButton) {
    KSMFP_LOG("=> BOOL WINAPI SetSimulatePushButton(LPSimulatePushButton pPushButton)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetSimulatePushButton(pPushButton); });
    KSMFP_LOG("<= BOOL WINAPI SetSimulatePushButton, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendButtonID(WORD ButtonID) {
    KSMFP_LOG("=> BOOL WINAPI SendButtonID(WORD ButtonID)");
    // ButtonID is not matched against known buttons at this level, so an unknown number is
    // forwarded too.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendButtonID(ButtonID); });
    KSMFP_LOG("<= BOOL WINAPI SendButtonID, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetLCDText(char* szBuf) {
    KSMFP_LOG("=> BOOL WINAPI GetLCDText(char *szBuf)");
    // Unlike GetLCD_String this has no length argument, so the driver is not told how large szBuf
    // is. The caller must provide the room that the driver operation needs.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetLCDText(szBuf); });
    KSMFP_LOG("<= BOOL WINAPI GetLCDText, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendFinishCmd(void) {
    KSMFP_LOG("=> BOOL WINAPI SendFinishCmd()");
    // Neither StopScan nor EndScanJob is called from here, so callers must not rely on this
    // function to forward them.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendFinishCmd(); });
    KSMFP_LOG("<= BOOL WINAPI SendFinishCmd, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetBackgroundRaster(BYTE* pBuffer, DWORD dwLength) {
    KSMFP_LOG("=> BOOL WINAPI GetBackgroundRaster(BYTE* pBuffer, DWORD dwLength)");
    // dwLength is a DWORD, so lengths above 65535 fit, which they would not in the WORD length of
    // ReadNVRAMData.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetBackgroundRaster(pBuffer, dwLength); });
    KSMFP_LOG("<= BOOL WINAPI GetBackgroundRaster, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetImageVerticalMag(float szBuf) {
    KSMFP_LOG("=> BOOL WINAPI SetImageVerticalMag(float szBuf)");
    // Despite its name, szBuf is a single float passed by value and not a buffer. It goes on
    // without rounding or limits.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetImageVerticalMag(szBuf); });
    KSMFP_LOG("<= BOOL WINAPI SetImageVerticalMag, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetImageVerticalMag(float* szBuf) {
    KSMFP_LOG("=> BOOL WINAPI GetImageVerticalMag(float *szBuf)");
    // Here szBuf is the address of one float. The magnification comes back through it, while ret
    // holds only the BOOL result.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetImageVerticalMag(szBuf); });
    KSMFP_LOG("<= BOOL WINAPI GetImageVerticalMag, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetImgSkewDegree(float pVertical, float pHorizontal) {
    KSMFP_LOG("=> BOOL WINAPI SetImgSkewDegree(float pVertical, float pHorizontal)");
    // Vertical comes first, then horizontal. Both are floats, so a swap would go unnoticed by the
    // compiler, and the trace does not show the values either.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetImgSkewDegree(pVertical, pHorizontal); });
    KSMFP_LOG("<= BOOL WINAPI SetImgSkewDegree, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetImgSkewDegree(float* pVertical, float* pHorizontal) {
    KSMFP_LOG("=> BOOL WINAPI GetImgSkewDegree(float *pVertical, float *pHorizontal)");
    // Without a driver object neither float is written, so preset both or check the return value
    // before using them.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetImgSkewDegree(pVertical, pHorizontal); });
    KSMFP_LOG("<= BOOL WINAPI GetImgSkewDegree, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadPrintableArea(LPPrintableArea pPrintableArea) {
    KSMFP_LOG("=> BOOL WINAPI ReadPrintableArea(LPPrintableArea pPrintableArea)");
    // If the driver is not reached, the structure keeps its old content, and an area last passed
    // to SendPrintableArea could be mistaken for one just read.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadPrintableArea(pPrintableArea); });
    KSMFP_LOG("<= BOOL WINAPI ReadPrintableArea, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetAdjEdgeData(short LeadingEdge, short SideEdge) {
    KSMFP_LOG("=> BOOL WINAPI SetAdjEdgeData( short LeadingEdge, short SideEdge)");
    // The edges are signed shorts, so a negative adjustment such as -5 arrives intact. Values
    // outside -32768 to 32767 do not fit.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetAdjEdgeData(LeadingEdge, SideEdge); });
    KSMFP_LOG("<= BOOL WINAPI SetAdjEdgeData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GetAdjEdgeData(short* LeadingEdge, short* SideEdge) {
    KSMFP_LOG("=> BOOL WINAPI GetAdjEdgeData( short *LeadingEdge, short *SideEdge)");
    // Both pointers must refer to shorts, the same signed type the setter takes, or negative
    // values would be misread.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GetAdjEdgeData(LeadingEdge, SideEdge); });
    KSMFP_LOG("<= BOOL WINAPI GetAdjEdgeData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadNVRAMData(WORD addr, WORD len, BYTE* buf) {
    KSMFP_LOG("=> BOOL WINAPI ReadNVRAMData( WORD addr, WORD len, BYTE *buf)");
    // addr and len are neighbouring WORDs, so swapping them compiles. One call can ask for at most
    // 65535, and a longer read has to be split by the caller.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadNVRAMData(addr, len, buf); });
    KSMFP_LOG("<= BOOL WINAPI ReadNVRAMData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadNVRAM(BYTE* lpbuf, DWORD size) {
    KSMFP_LOG("=> BOOL WINAPI ReadNVRAM( BYTE *lpbuf, DWORD size)");
    // Has no start address, unlike ReadNVRAMData, and takes the buffer first and the size second.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadNVRAM(lpbuf, size); });
    KSMFP_LOG("<= BOOL WINAPI ReadNVRAM, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadMFPSetting(BYTE* lpbuf, DWORD size, BYTE type) {
    KSMFP_LOG("=> BOOL WINAPI ReadMFPSetting( BYTE *lpbuf, DWORD size, BYTE type)");
    // type stands last, after the same buffer and size pair as in ReadNVRAM.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadMFPSetting(lpbuf, size, type); });
    KSMFP_LOG("<= BOOL WINAPI ReadMFPSetting, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendLockStatus(BYTE bLockStatus) {
    // This entry line also shows the argument. BYTE is unsigned, so after the cast 255 prints as
    // 255 and not as -1.
    KSMFP_LOG("=> BOOL WINAPI SendLockStatus( BYTE bLockStatus ) %d", static_cast<int>(bLockStatus));
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendLockStatus(bLockStatus); });
    KSMFP_LOG("<= BOOL WINAPI SendLockStatus, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendCopyControl(BYTE bCopyControl) {
    // The requested value is traced before forwarding, so it can be read from the log even when
    // the driver returns FALSE.
    KSMFP_LOG("=> BOOL WINAPI SendCopyControl( BYTE bCopyControl ) %d", static_cast<int>(bCopyControl));
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendCopyControl(bCopyControl); });
    KSMFP_LOG("<= BOOL WINAPI SendCopyControl, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI CopyModeChange(BYTE bCopyMode) {
    KSMFP_LOG("=> BOOL WINAPI CopyModeChange( BYTE bCopyMode ) %d", static_cast<int>(bCopyMode));
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.CopyModeChange(bCopyMode); });
    KSMFP_LOG("<= BOOL WINAPI CopyModeChange, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendMFPBinding(BYTE bBindingCommand) {
    // The command byte is recorded but not interpreted here, so the log shows the raw number.
    KSMFP_LOG("=> BOOL WINAPI SendMFPBinding( BYTE bBindingCommand ) %d", static_cast<int>(bBindingCommand));
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendMFPBinding(bBindingCommand); });
    KSMFP_LOG("<= BOOL WINAPI SendMFPBinding, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendMFPPowerOFF(BYTE Type) {
    // Shows which type was asked for even if no result line follows.
    KSMFP_LOG("=> BOOL WINAPI SendMFPPowerOFF Type=%d", static_cast<int>(Type));
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendMFPPowerOFF(Type); });
    KSMFP_LOG("<= BOOL WINAPI SendMFPPowerOFF, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SetNVRAMValue(void* pBuffer, DWORD dwBufferSize, WORD wTag) {
    // The tag is traced in hexadecimal, so 31 appears as 0x1F; the cast to unsigned matches %X.
    // The buffer size is not traced.
    KSMFP_LOG("=> BOOL WINAPI SetNVRAMValue( void* pBuffer, DWORD dwBufferSize, WORD wTag ) wTag = 0x%X", static_cast<unsigned>(wTag));
    // pBuffer has no type of its own, so the size and the tag must both fit the object it points
    // to.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SetNVRAMValue(pBuffer, dwBufferSize, wTag); });
    KSMFP_LOG("<= BOOL WINAPI SetNVRAMValue, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI MFPReadFlashRAMInfo(KS_FlashRAMInformation* pInfo) {
    KSMFP_LOG("=> BOOL WINAPI MFPReadFlashRAMInfo (KS_FlashRAMInformation *pInfo)");
    // Goes to its own driver operation and not through ReadFlashRAMInfo, so a change behind one
    // query does not reach the other.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.MFPReadFlashRAMInfo(pInfo); });
    KSMFP_LOG("<= BOOL WINAPI MFPReadFlashRAMInfo, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI MFPReadFlashRAMData(DWORD dwAddress, BYTE* pBuffer, DWORD dwSize) {
    KSMFP_LOG("=> BOOL WINAPI MFPReadFlashRAMData (DWORD dwAddress, BYTE* pBuffer, DWORD dwSize)");
    // One call forwards one address and one size without splitting the range, so a caller reading
    // in pieces has to advance both dwAddress and pBuffer.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.MFPReadFlashRAMData(dwAddress, pBuffer, dwSize); });
    KSMFP_LOG("<= BOOL WINAPI MFPReadFlashRAMData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI MFPWriteFlashRAMData(DWORD dwAddress, BYTE* pBuffer, DWORD dwSize) {
    KSMFP_LOG("=> BOOL WINAPI MFPWriteFlashRAMData (DWORD dwAddress, BYTE* pBuffer, DWORD dwSize)");
    // The parameter types equal those of the read, but here pBuffer is the source and has to be
    // filled beforehand.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.MFPWriteFlashRAMData(dwAddress, pBuffer, dwSize); });
    KSMFP_LOG("<= BOOL WINAPI MFPWriteFlashRAMData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadBackupInfo(KSMFP_BackupInfo* pInfo) {
    KSMFP_LOG("=> BOOL WINAPI ReadBackupInfo (KSMFP_BackupInfo *pInfo)");
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadBackupInfo(pInfo); });
    KSMFP_LOG("<= BOOL WINAPI ReadBackupInfo, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI ReadBackupData(BYTE* pBuffer, DWORD dwSize) {
    KSMFP_LOG("=> BOOL WINAPI ReadBackupData (BYTE* pBuffer, DWORD dwSize)");
    // There is no offset argument, so the caller cannot choose through this call which part of the
    // backup is read.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.ReadBackupData(pBuffer, dwSize); });
    KSMFP_LOG("<= BOOL WINAPI ReadBackupData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendBackupDataFinishedEvent(DWORD dwData) {
    KSMFP_LOG("=> BOOL WINAPI SendBackupDataFinishedEvent (DWORD dwData)");
    // ReadBackupData does not send this event itself; a caller that needs it sent after the last
    // read has to make this call.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendBackupDataFinishedEvent(dwData); });
    KSMFP_LOG("<= BOOL WINAPI SendBackupDataFinishedEvent, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendControlRawData(LPControlRawData pControlRawData, KS_RawDataFormat* pRawDataFormat) {
    KSMFP_LOG("=> BOOL WINAPI SendControlRawData (LPControlRawData pControlRawData, KS_RawDataFormat *pRawDataFormat)");
    // The data and its format travel as two separate pointers, and nothing here checks that they
    // belong together.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendControlRawData(pControlRawData, pRawDataFormat); });
    KSMFP_LOG("<= BOOL WINAPI SendControlRawData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI SendFaxBoardData(WORD Type, DWORD Length, void* pData) {
    KSMFP_LOG("=> BOOL WINAPI SendFaxBoardData (WORD Type,DWORD Length,void *pData)");
    // Type and Length are the driver's only description of the untyped pData, so Length must not
    // exceed the memory behind it.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.SendFaxBoardData(Type, Length, pData); });
    KSMFP_LOG("<= BOOL WINAPI SendFaxBoardData, ret=%d", static_cast<int>(ret));
    return ret;
}

KSMFP_EXPORT BOOL WINAPI GeneralOperation(BYTE Operation, WORD Tag, DWORD dataType, WORD Count, void* pData) {
    // Only Tag and dataType are traced; Operation, Count and the data do not appear. dataType is
    // printed through an int, so values from 2147483648 upward show as negative.
    KSMFP_LOG("=> BOOL WINAPI GeneralOperation Tag=%d, dataType=%d", static_cast<int>(Tag), static_cast<int>(dataType));
    // dataType and Count describe the untyped pData, and this function does not check them against
    // each other. The caller must keep all three consistent with the chosen Operation and Tag.
    BOOL ret = ksmfp::forwardCall<BOOL>([&](KSAPI_Driver_Interface& drv) { return drv.GeneralOperation(Operation, Tag, dataType, Count, pData); });
    KSMFP_LOG("<= BOOL WINAPI GeneralOperation, ret=%d", static_cast<int>(ret));
    return ret;
}

}  // extern "C"
