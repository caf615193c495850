// The driver version text: the first line of DriverInfo_kestova.conf.
#ifndef KS_DRIVER_VERSION_H
#define KS_DRIVER_VERSION_H

#include <cstdio>

// The first line without its line end, at most 29 characters; "NULL" when
// the stream has no first line.
void ReadDriverVersion(FILE* f, char out[30]);
// Reads the file from the configuration folders into g_szDriverVer.
void GetDriverVersion();

#endif
