// The entry and exit lines of the own codec's public routines. The macros
// are used in each routine itself, so that the lines name that routine;
// they need the file's `kSrc`.
#ifndef KS_JPEG_CODEC_TRACE_H
#define KS_JPEG_CODEC_TRACE_H

#include "../runtime/debug_log.h"

// Writes trace lines around a routine by expanding inside it, so the macros read that routine's
// own locals, such as pnJPGImageId and the encoder's arguments, under exactly those names. A
// routine logs its id on entry, then its remaining arguments, and on exit the facts, if it has
// some, followed by the id and the result. A null id pointer is logged as 0. The do-while wrapper
// makes each macro a single statement.
#define CODEC_IN_ID()                                                                             \
    do {                                                                                          \
        JLOG(kSrc, 3, "In\n");                                                                    \
        JLOG(kSrc, 3, "In: pnJPGImageId=%p, pnJPGImageId[0]=%d\n", static_cast<void*>(pnJPGImageId), \
             pnJPGImageId ? *pnJPGImageId : 0);                                                   \
    } while (0)
// The set-up arguments both encoder routines take.
#define CODEC_IN_ENCODER_SETUP()                                \
    do {                                                        \
        JLOG(kSrc, 3, "In: lCompactMode=%ld\n", lCompactMode);  \
        JLOG(kSrc, 3, "In: lJpgSampling=%lu\n", lJpgSampling);  \
        JLOG(kSrc, 3, "In: lQuality=%lu\n", lQuality);          \
        JLOG(kSrc, 3, "In: bitsPerPixel=%ld\n", bitsPerPixel);  \
        JLOG(kSrc, 3, "In: channelSeq=%lu\n", channelSeq);      \
        JLOG(kSrc, 3, "In: width=%ld\n", width);                \
        JLOG(kSrc, 3, "In: height=%ld\n", height);              \
    } while (0)
// The id is read again here, so the line shows the value the routine left behind. The result is
// printed with %ld and must therefore be a long.
#define CODEC_OUT(r)                                                                     \
    do {                                                                                 \
        if (pnJPGImageId) JLOG(kSrc, 3, "Out: pnJPGImageId[0]=%d\n", *pnJPGImageId);     \
        JLOG(kSrc, 3, "MSGOut: %ld\n", (r));                                             \
    } while (0)
// The facts are read only on success, since a failed routine may have left the caller's variables
// unset. It logs no result, so CODEC_OUT still has to follow.
#define CODEC_OUT_FACTS(r, facts)                                                         \
    do {                                                                                  \
        if ((r) == 1) {                                                                   \
            if ((facts).bitsPerPixel) JLOG(kSrc, 3, "Out: bitsPerPixel=%ld\n", *(facts).bitsPerPixel); \
            if ((facts).width) JLOG(kSrc, 3, "Out: width=%ld\n", *(facts).width);         \
            if ((facts).height) JLOG(kSrc, 3, "Out: height=%ld\n", *(facts).height);      \
        }                                                                                 \
    } while (0)

#endif
