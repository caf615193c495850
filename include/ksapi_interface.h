/* The newer driver interface of ksapi: KS-prefixed C functions. Every
 * function takes the application identifier first and returns 0 on success
 * or a negative status code. Device functions take a pointer to the device
 * handle second; KSInitializeDevice takes the target identifier second and
 * writes the handle through its third argument. Records returned through a
 * pointer-to-pointer are the driver's and are given back with KSMemFree;
 * KSTerminateDriver releases whatever is left. */
#ifndef KSAPI_INTERFACE_H
#define KSAPI_INTERFACE_H

#include "ks_base_types.h"
#include "ksapi_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KSAPI_EXPORT __attribute__((visibility("default")))

/* Driver lifetime: sets up the driver and enumerates the attached devices. */
KSAPI_EXPORT long KSInitializeDriver(DWORD APID);
/* Stops every job and device, releases every record still handed out and
 * closes the devices. Always 0. */
KSAPI_EXPORT long KSTerminateDriver(DWORD APID);

/* Finds the device named by TargetID (null: the first device), opens it on
 * first use and resets it on later use; writes its handle. */
KSAPI_EXPORT long KSInitializeDevice(DWORD APID, char* TargetID, DWORD* HDevice);
/* Releases the device's accessories; the device stays open until the
 * driver terminates. */
KSAPI_EXPORT long KSTerminateDevice(DWORD APID, DWORD* HDevice);
/* Asks the device for its condition; -2001 while a job runs. */
KSAPI_EXPORT long KSDeviceStatus(DWORD APID, DWORD* HDevice);

/* The device ability record (DEVICEABILITY_VER200). With *Ability null a new
 * record is allocated; otherwise the record of an earlier call for the same
 * device is refilled. */
KSAPI_EXPORT long KSGetDeviceAbility(DWORD APID, DWORD* HDevice, void** Ability);

/* The list of attached devices: a new list when *List is null, otherwise a
 * refill of a list from an earlier call. */
KSAPI_EXPORT long KSGetDeviceList(DWORD APID, DEVLIST** List, DWORD* Count);

/* Gives back a record the driver handed out. Always 0. */
KSAPI_EXPORT long KSMemFree(DWORD APID, void* Block);

/* ---- Scan request, gamma and hardware image processing ----------------- */
/* Checks and stores the scan request (outside a job); -2005 when the device
 * cannot serve it (the request stays stored). During a job it only compares. */
KSAPI_EXPORT long KSSetParameter(DWORD APID, DWORD* HDevice, SCANPARAMETER_VER200* Parameter);
/* Stores a gamma table: Filter 0 (the three colour channels) to 3, Head 0
 * (both) to 2. Size is the table's length in bytes; Bits is only logged. */
KSAPI_EXPORT long KSSetGamma(DWORD APID, DWORD* HDevice, BYTE* Table, DWORD Size, DWORD Bits, DWORD Filter,
                             DWORD Head);
/* Per-side settings of the device's own image processing: Side 0 both, 1
 * first, 2 second side. */
KSAPI_EXPORT long KSSetHWProcess(DWORD APID, DWORD* HDevice, HWIMAGEPROCPARAMETER_VER200* Parameter, DWORD Side);

/* ---- General operation and raw data ------------------------------------ */
#define KS_GENERAL_READ 1
#define KS_GENERAL_WRITE 2
/* Reads (Operation 1) or writes (2) a device value by tag; DataType is a DDS
 * data type (2 to 15) and Count its element count. */
KSAPI_EXPORT long KSGeneralOperation(DWORD APID, DWORD* HDevice, BYTE Operation, DWORD Tag, DWORD DataType,
                                     DWORD Count, void* Data);
/* Sends a control record (WORD Version first, at least 20 bytes) and
 * writes the device's 36-byte answer. */
KSAPI_EXPORT long KSSendControlRawData(DWORD APID, DWORD* HDevice, void* Control, void* Result);
/* Reads Length bytes of raw image data into Buffer. */
KSAPI_EXPORT long KSReadRawData(DWORD APID, DWORD* HDevice, BYTE* Buffer, DWORD Length);

/* ---- Non-volatile memory ----------------------------------------------- */
/* Tag 0: the whole record (NVMDATA_VER100 or NVMDATA_VER200, exactly 132 or
 * 262 bytes); tags 1 to 22: one value. *Data null: the driver allocates the
 * block (give it back with KSMemFree). */
KSAPI_EXPORT long KSReadNVMData(DWORD APID, DWORD* HDevice, void** Data, DWORD Tag);
/* Tag 0: the whole record of the device's version; tags 1 to 22: one value
 * whose ValueType (1: 1 byte, 2: 2, 3: 4, 4: 16, 5: 24, 6: 6) must match the
 * tag's width. WriteToDevice is only logged. */
KSAPI_EXPORT long KSWriteNVMData(DWORD APID, DWORD* HDevice, DWORD Tag, DWORD ValueType, void* Data,
                                 DWORD WriteToDevice);
/* Writes today's date into the record, reads it back and restores the record. */
KSAPI_EXPORT long KSTestNVM(DWORD APID, DWORD* HDevice);
/* Writes a fresh factory record. The record holds WORD 200 first, the serial
 * number at bytes 4-27, the sensor type at 47 and the function index at 54
 * (KS_NVM_INIT_RECORD_SIZE bytes are read). */
#define KS_NVM_INIT_RECORD_SIZE 55
KSAPI_EXPORT long KSInitializeNVM(DWORD APID, DWORD* HDevice, void* Record);

/* ---- Pass-through, calibration data and I/O lock ----------------------- */
#pragma pack(push, 1)
typedef struct KS_SCSI_PASS_THROUGH {
  BYTE* pCommand;
  BYTE CommandSize;
  DWORD CommandIoType;
  BYTE* pData;
  DWORD DataSize;
  DWORD DataIoType;
  BYTE* pStatus;
  DWORD StatusSize;
  DWORD StatusIoType;
} KS_SCSI_PASS_THROUGH;

typedef struct KS_USB_BYPASS {
  BYTE PipeType;        /* 0 control, 1 bulk, 2 interrupt */
  BYTE Setup[8];        /* control: the setup packet; bulk/interrupt: DWORD direction, DWORD size */
  DWORD DataSize;
  DWORD Timeout;
} KS_USB_BYPASS;
#pragma pack(pop)

KSAPI_EXPORT long KSSCSICommand(DWORD APID, DWORD* HDevice, KS_SCSI_PASS_THROUGH* Command);
KSAPI_EXPORT long KSUSBBypass(DWORD APID, DWORD* HDevice, KS_USB_BYPASS* Bypass, BYTE* Data);
/* Starts a calibration run: *Passes receives the passes the device still needs. */
KSAPI_EXPORT long KSResetCalibrationData(DWORD APID, DWORD* HDevice, DWORD* Passes);
/* One calibration step (the first of a run starts it); -2020 on a failure. */
KSAPI_EXPORT long KSDoCalibrationData(DWORD APID, DWORD* HDevice);
/* Bracket a command sequence: make sure the device is open, and end it. */
KSAPI_EXPORT long KSIOLock(DWORD APID, DWORD* HDevice);
KSAPI_EXPORT long KSIOUnlock(DWORD APID, DWORD* HDevice);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(KS_SCSI_PASS_THROUGH) == 45, "pass-through record is 45 bytes");
static_assert(sizeof(KS_USB_BYPASS) == 17, "USB pass-through record is 17 bytes");
#endif

#endif
