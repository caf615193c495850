// The entry and exit lines of the facade's public operations. The macros
// are used in each operation itself, so that the lines name that
// operation; they need the file's `kSrc`.
#ifndef KS_JPEG_FACADE_TRACE_H
#define KS_JPEG_FACADE_TRACE_H

#include "../runtime/debug_log.h"

namespace jpgtrace {
inline const void* pointee(void* const* p) { return p ? *p : nullptr; }
}  // namespace jpgtrace

#define FACADE_OUT_LONG(name)                                      \
    do {                                                           \
        if (name) JLOG(kSrc, 2, "Out: " #name "[0]=%ld\n", *name); \
    } while (0)

#endif
