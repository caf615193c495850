// How an export reaches the driver object: not at all when there is none,
// and never letting an exception out to the caller.
#ifndef KSMFP_FORWARD_CALL_H
#define KSMFP_FORWARD_CALL_H

#include <type_traits>

#include "interface/exported_data.h"
#include "interface/ksapi_driver_interface.h"
#include "os/debug.h"

namespace ksmfp {

template <typename R, typename F>
R forwardCall(F&& call) {
    if (!pKSAPI_Driver) return R(0);
    try {
        R r = call(*pKSAPI_Driver);
        if constexpr (std::is_same_v<R, BOOL>) return r ? TRUE : FALSE;
        return r;
    } catch (...) {
        KSMFP_LOG("  unexpected failure inside the driver");
        return R(0);
    }
}

}  // namespace ksmfp

#endif
