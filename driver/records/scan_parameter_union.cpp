/*
 * Copies a caller's record into the driver's own type once its version is accepted. Both
 * converters share one check that reads just the leading WORD, so nothing is written before it
 * passes.
 */
#include "records/scan_parameter_union.h"

#include <cstring>

#include "log/driver_log.h"

namespace {

// The caller's record may sit at any address, so its version is read
// byte-wise.
bool HasVersion200(const void* source)
{
    // Logged as version 0; the read below needs a real address.
    if (source == nullptr) {
        DbgPrintf(1, "Not support version = %d", 0);
        return false;
    }
    WORD version;
    std::memcpy(&version, source, sizeof(version));
    if (version != KS_RECORD_VERSION_200) {
        DbgPrintf(1, "Not support version = %d", version);
        return false;
    }
    return true;
}

}  // namespace

int TransToUnionScanParameter(SCANPARAMETER_UNION* destination, const void* source)
{
    if (!HasVersion200(source))
        return 0;
    // The type sets the length, so the source must hold a whole record.
    std::memcpy(static_cast<void*>(destination), source, sizeof(SCANPARAMETER_VER200));
    return 1;
}

int TransToUnionHWImageProcParm(HWIMAGEPROCPARAMETER_UNION* destination, const void* source)
{
    if (!HasVersion200(source))
        return 0;
    std::memcpy(static_cast<void*>(destination), source, sizeof(HWIMAGEPROCPARAMETER_VER200));
    return 1;
}
