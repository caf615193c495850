// The entry and exit lines of the public steps of the libjpeg-turbo
// binding. The macros are used in each step itself, so that the lines name
// that step; they need the file's `kSrc`.
#ifndef KS_JPEG_LIBJPEG_TRACE_H
#define KS_JPEG_LIBJPEG_TRACE_H

#include "../runtime/debug_log.h"

namespace jpgtrace {
inline int idOf(const unsigned char* pbyId) { return pbyId ? *pbyId : 0; }
inline long statusOf(const long* pStatus) { return pStatus ? *pStatus : 0; }
}  // namespace jpgtrace

#define LJ_IN_ID()                                                                            \
    do {                                                                                      \
        JLOG(kSrc, 2, "In\n");                                                                \
        JLOG(kSrc, 2, "In: pbyId=%p, pbyId[0]=%d\n", static_cast<void*>(pbyId), jpgtrace::idOf(pbyId)); \
    } while (0)
#define LJ_OUT(out)                                                                             \
    do {                                                                                        \
        JLOG(kSrc, 2, "Out: pbyId[0]=%d\n", jpgtrace::idOf(pbyId));                             \
        JLOG(kSrc, 3, "Out: lOut=%ld, lStatus=%ld\n", (out), jpgtrace::statusOf(pStatus));      \
    } while (0)

#endif
