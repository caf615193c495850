/* Job and page calls of the newer interface: a scan job from the caller's
 * side. KSStartJob and KSStopJob bracket the job, KSStartScan and KSStopScan
 * every page; page data reach the caller only through the image callback
 * given to KSStartScan. */
#ifndef KSAPI_JOB_H
#define KSAPI_JOB_H

#include "ks_base_types.h"
#include "ksapi_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KSAPI_JOB_EXPORT __attribute__((visibility("default")))

KSAPI_JOB_EXPORT long KSStartJob(DWORD APID, DWORD* HDevice);
KSAPI_JOB_EXPORT long KSStopJob(DWORD APID, DWORD* HDevice);
/* BlockSize: bytes per callback block; 0 lets the driver choose. */
KSAPI_JOB_EXPORT long KSStartScan(DWORD APID, DWORD* HDevice, ImageBackFunc Callback, long BlockSize);
/* Control 1 cancels the job; any other value ends the page only. */
KSAPI_JOB_EXPORT long KSStopScan(DWORD APID, DWORD* HDevice, long Control);
/* *Record receives a 64-byte IMAGEINFORMATION_VER200, allocated when null. */
KSAPI_JOB_EXPORT long KSRequestImageInfo(DWORD APID, DWORD* HDevice, void** Record);
/* Sensor 0 paper (item 0 present bit, 1 whole byte), 1 sense poll, 2 panel selection. */
KSAPI_JOB_EXPORT long KSSensorStatus(DWORD APID, DWORD* HDevice, long* Sensor, BYTE* Out, DWORD ItemType);
KSAPI_JOB_EXPORT long KSReleasePaper(DWORD APID, DWORD* HDevice, DWORD Direction, DWORD Pages, DWORD ExtraSetting);

#ifdef __cplusplus
}
#endif

#endif
