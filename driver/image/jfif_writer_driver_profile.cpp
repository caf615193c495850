// Gives the shared JFIF writer the driver's log and the driver's own
// identification text when the driver library is loaded (the backend's copy
// of the writer keeps its built-in profile: no log lines).
#include "jfif_writer_log.h"
#include "log/driver_log.h"

namespace {

constexpr char kDriverIdentification[] = "KS JFIF writer of ksapi (ZOD50 driver), version 1.0.0 (c) 2026    ";
static_assert(sizeof(kDriverIdentification) - 1 == kJfifIdentificationLength, "66-byte identification");

DWORD DriverLogLevel() {
    return GetDebugLevel();
}

const JfifWriterProfile kDriverProfile = {DbgPrintf, DriverLogLevel, kDriverIdentification};

struct InstallDriverProfile {
    InstallDriverProfile() { SetJfifWriterProfile(&kDriverProfile); }
};

const InstallDriverProfile g_installDriverProfile;

}  // namespace

// Referenced by code that links the driver's objects selectively, so that
// this file (and with it the driver's profile) is always part of the link.
extern "C" int KsJfifDriverProfileLinked() {
    return 1;
}
