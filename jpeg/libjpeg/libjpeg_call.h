// Runs one libjpeg call with the slot's return point set; an error inside
// the call comes back here (through the error exit) instead of returning
// into libjpeg. Locals changed inside the call and read afterwards must be
// volatile.
#ifndef KS_JPEG_LIBJPEG_CALL_H
#define KS_JPEG_LIBJPEG_CALL_H

#include <csetjmp>

#define LJ_CALL(err, stmt)                  \
    do {                                    \
        if (setjmp((err)->jump) == 0) {     \
            stmt;                           \
        }                                   \
    } while (0)

#endif
