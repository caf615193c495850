// Function types of the two driver interfaces as the backend calls them;
// the backend binds the functions by name at run time. Records the driver
// allocates come back through void**, as the drivers declare them.
#ifndef KS_LLD_API_TYPES_H
#define KS_LLD_API_TYPES_H

#include "flat_records.h"
#include "ks_base_types.h"
#include "ksapi_records.h"

extern "C" {

// The image callback given to KSStartScan: the driver's own type, whose
// size argument is 32 bits wide.
typedef ImageBackFunc KsImageBackFunc;

// Newer interface: the application identifier first, a device handle pointer second.
typedef LONG (*KSInitializeDriver_t)(DWORD app_id);
// The binding macros append _t to a function's name to find its type, so each type here must keep
// the exact name of its function.
typedef LONG (*KSTerminateDriver_t)(DWORD app_id);
typedef LONG (*KSInitializeDevice_t)(DWORD app_id, char* target_id, DWORD* handle);
// The handle is passed by address even when ending the device; CloseDriver hands over &g_HDevice.
typedef LONG (*KSTerminateDevice_t)(DWORD app_id, DWORD* handle);
// The caller supplies a pointer variable that receives the list, unlike GetDeviceList_t below,
// which takes the list memory itself.
typedef LONG (*KSGetDeviceList_t)(DWORD app_id, DEVLIST** list, DWORD* count);
// The record comes back untyped, so the compiler cannot check the type the caller casts it to.
typedef LONG (*KSGetDeviceAbility_t)(DWORD app_id, DWORD* handle, void** record);
typedef LONG (*KSSensorStatus_t)(DWORD app_id, DWORD* handle, LONG* sensor, BYTE* out, DWORD item_type);
typedef LONG (*KSSetParameter_t)(DWORD app_id, DWORD* handle, SCANPARAMETER_VER200* scan_parameter);
// The last four arguments are all DWORD, so swapping two of them compiles without a message.
typedef LONG (*KSSetGamma_t)(DWORD app_id, DWORD* handle, BYTE* table, DWORD size, DWORD bits, DWORD channel,
                             DWORD head);
typedef LONG (*KSStartJob_t)(DWORD app_id, DWORD* handle);
typedef LONG (*KSStopJob_t)(DWORD app_id, DWORD* handle);
typedef LONG (*KSStartScan_t)(DWORD app_id, DWORD* handle, KsImageBackFunc callback, LONG block_size);
typedef LONG (*KSStopScan_t)(DWORD app_id, DWORD* handle, LONG control);
typedef LONG (*KSSetHWProcess_t)(DWORD app_id, DWORD* handle, HWIMAGEPROCPARAMETER_VER200* hw_parameter, DWORD side);
typedef LONG (*KSRequestImageInfo_t)(DWORD app_id, DWORD* handle, void** record);
typedef LONG (*KSDeviceStatus_t)(DWORD app_id, DWORD* handle);
typedef LONG (*KSReadNVMData_t)(DWORD app_id, DWORD* handle, void** record, DWORD tag);
typedef LONG (*KSWriteNVMData_t)(DWORD app_id, DWORD* handle, DWORD tag, DWORD value_type, void* data,
                                 DWORD write_to_device);
// Tag and count are DWORD here but WORD in the flat GeneralOperation_t. A count of 70000 fits this
// call and would arrive there as 4464.
typedef LONG (*KSGeneralOperation_t)(DWORD app_id, DWORD* handle, BYTE operation, DWORD tag, DWORD data_type,
                                     DWORD count, void* data);
typedef LONG (*KSReleasePaper_t)(DWORD app_id, DWORD* handle, DWORD direction, DWORD pages, DWORD extra);
// Takes the application identifier but no device handle, so a block is given back without naming a
// device. The flat family has no function of this name.
typedef LONG (*KSMemFree_t)(DWORD app_id, void* block);
// The counter is a DWORD here and a WORD in the flat ResetCalibrationData_t, so one variable
// cannot serve both calls.
typedef LONG (*KSResetCalibrationData_t)(DWORD app_id, DWORD* handle, DWORD* passes);
typedef LONG (*KSDoCalibrationData_t)(DWORD app_id, DWORD* handle);
typedef LONG (*KSReadPushButton_t)(DWORD app_id, DWORD* handle, void** record);

// Flat interface: BOOL results; records are filled in caller memory.
typedef BOOL (*InitializeDriver_t)(void);
typedef BOOL (*InitializeScanner_t)(void);
// Success is a nonzero BOOL here, whereas the newer calls return a LONG status; the two results
// cannot share one test. Ending the driver also ends the flat device, for which there is no call
// of its own.
typedef BOOL (*TerminateDriver_t)(void);
typedef BOOL (*GetScannerAbility_t)(SCANNERABILITY* ability);
typedef BOOL (*GetScannerAbilityEx_t)(SCANNERABILITYEX* ability_ex);
typedef BOOL (*ResetScanner_t)(SCANPARAMETER* parameter);
typedef BOOL (*GetLastStatusCode_t)(void* ignored, long* code);
// Differs from GetScannerStatus_t only in the last argument: the code is written as a long here
// and as a single BYTE there, so the variable must match the call.
typedef BOOL (*GetScannerStatusEx_t)(BYTE* address, BYTE* type, BYTE* mode, long* code);
typedef BOOL (*GetScannerStatus_t)(BYTE* address, BYTE* type, BYTE* mode, BYTE* code);
typedef BOOL (*StartScanJob_t)(void);
typedef BOOL (*EndScanJob_t)(void);
typedef BOOL (*GetADFStatus_t)(BYTE* status);
typedef BOOL (*SetScanParameter_t)(SCANPARAMETER* parameter);
// The size is a WORD, so one call can describe at most 65535, while the newer gamma call takes a
// DWORD.
typedef BOOL (*SetGammaTable_t)(BYTE* table, BYTE colour, WORD size);
// This and TuneScanLength_t return a DWORD, not the BOOL of the other flat calls that give a
// result.
typedef DWORD (*SwitchStrip_t)(WORD strip_colour);
typedef DWORD (*TuneScanLength_t)(WORD direction, WORD lines, BYTE portion);
typedef BOOL (*StartScan_t)(void);
typedef BOOL (*StopScan_t)(void);
typedef BOOL (*GetBackgroundRaster_t)(BYTE* buffer, DWORD length);
typedef BOOL (*ReadScan_t)(BYTE* status, BYTE* buffer, DWORD count);
typedef BOOL (*ReadScanEx_t)(IO_STATUS* io_status);
typedef BOOL (*ReadScanEx2_t)(IO_STATUS2* io_status2);
// Returns nothing, so the caller cannot learn from the call whether the cancel took effect.
typedef void (*DoCancel_t)(void);
typedef BOOL (*GetEOPStatus_t)(void);
typedef BOOL (*SetBatchScanParameter_t)(BatchScanParameter* parameter);
typedef BOOL (*SendPowerOffTime_t)(WORD minutes);
typedef BOOL (*SetPowerSavingTime_t)(WORD minutes);
typedef BOOL (*GetDeviceList_t)(void* list, DWORD* count);
typedef BOOL (*DestroyDeviceList_t)(void* list);
typedef BOOL (*SelectDevice_t)(char* target_id);
typedef BOOL (*ReadNVMData_t)(NVMDATA* nvm);
typedef BOOL (*WriteNVMData_t)(NVMDATA* nvm);
typedef BOOL (*SetNVRAMValue_t)(void* buffer, DWORD size, WORD tag);
typedef BOOL (*GeneralOperation_t)(BYTE operation, WORD tag, DWORD data_type, WORD count, void* data);
typedef BOOL (*ResetCalibrationData_t)(WORD* passes);
typedef BOOL (*DoCalibrationData_t)(void);
typedef BOOL (*InitialButton_t)(BUTTONINFO* info);
typedef BOOL (*ReadPushButton_t)(READBUTTONINDEX* index);
}

#endif
