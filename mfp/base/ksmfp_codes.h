// Internal status codes of ksmfp. They follow the shared status numbering,
// kept positive here; the device's type-A codes below 2000 and the driver's
// own code for a rejected parameter are added.
#ifndef KSMFP_CODES_H
#define KSMFP_CODES_H

#include <cstdint>

#include "ks_status.h"

namespace ksmfp {

enum Code : std::uint32_t {
    kSuccess = VAZU_SUCCESS,
    kDeviceOk = 1,
    kDeviceMultiFeed = 2,
    kDeviceEndOfPage = 3,
    kDeviceWarmingUp = 4,
    kDriverBusy = VAZU_DRIVER_BUSY,
    kScannerBusy = VAZU_SCANNER_BUSY,
    kParameterCheckError = VAZU_PARAMETER_CHECK_ERROR,
    kAllocateMemoryFailed = VAZU_ALLOCATE_MEMORY_FAILED,
    kScannerWarmUp = VAZU_SCANNER_WARM_UP,
    kReadAbort = VAZU_READ_ABORT,
    kNotFoundScanner = VAZU_NOT_FOUND_SCANNER,
    kEndOfPage = VAZU_END_OF_PAGE,
    kSystemError = VAZU_SYSTEM_ERROR,
    // The driver's code for a parameter it rejects; reported as 2005.
    kParameterRejected = VAZU_END_OF_PAGE_MULTI_FEED,
    kUnknownError = VAZU_UNKNOW_ERROR,
    kMultiFeed = VAZU_MULTI_FEED,
};

// First code of the device's error class (type B).
constexpr std::uint32_t kTypeBFirstCode = 2000;

}  // namespace ksmfp

#endif
