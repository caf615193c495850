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

#ifdef __cplusplus
}
#endif

#endif
