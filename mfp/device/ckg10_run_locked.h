// The frame of every locked CKG10 operation: no command layer means no
// device (2019); the job lock is taken for the whole operation (2000 when it
// cannot be, or not at once after a cancel); a thrown KSMFP_Error becomes the last errors; the protocol's
// last warning is cleared afterwards. `busyLine`, when given, is logged when
// the lock cannot be taken.
#ifndef KSMFP_CKG10_RUN_LOCKED_H
#define KSMFP_CKG10_RUN_LOCKED_H

#include <new>

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"
#include "device/ckg10.h"
#include "device/job_lock_guard.h"
#include "os/debug.h"

template <typename Body>
BOOL CKG10::runLocked(OnSuccess onSuccess, Body&& body, const char* busyLine) {
    if (!hasCommandLayer()) {
        setLastErrors(ksmfp::kNotFoundScanner);
        return FALSE;
    }
    // While a cancelled job ends (until its EndScanJob) the lock is not
    // waited for: that end must not wait for another process's operation.
    JobLockGuard lock(m_pJobLock.get(), &m_bCancelledJobEnding);
    if (!lock.held()) {
        if (busyLine) KSMFP_LOG("%s", busyLine);
        setLastErrors(ksmfp::kDriverBusy);
        return FALSE;
    }
    std::uint32_t code = ksmfp::kSuccess;
    try {
        body();
    } catch (const KSMFP_Error& e) {
        code = codeOf(e);
    } catch (const std::bad_alloc&) {
        code = ksmfp::kAllocateMemoryFailed;
    }
    clearWarning();
    if (code != ksmfp::kSuccess || onSuccess == OnSuccess::StoreErrors) setLastErrors(code);
    return code == ksmfp::kSuccess ? TRUE : FALSE;
}

#endif
