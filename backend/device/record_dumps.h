// The open's log of the device's ability and non-volatile records: every
// field by name, at level 3.
#ifndef KS_BACKEND_RECORD_DUMPS_H
#define KS_BACKEND_RECORD_DUMPS_H

#include "flat_records.h"
#include "ksapi_records.h"

void LogDeviceAbility(const DEVICEABILITY_VER200& a);
void LogScannerAbilityEx(const SCANNERABILITYEX& a);
void LogNvmRecord(const NVMDATA_VER200& n);
void LogFlatNvmRecord(const NVMDATA& n);

#endif
