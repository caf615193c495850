// The pool of image ids 1..64, each naming one codec object. A claim is an
// atomic test-and-set of a busy flag; release frees the entry and only then
// clears the flag.
#include <atomic>

#include "../runtime/debug_log.h"
#include "../runtime/memory.h"
#include "codec_interface.h"
#include "codec_trace.h"

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";
constexpr int kPasses = 1000;
JPGCODEC* jpegId[kJpgMaxImageId + 1];
std::atomic<int> pnJpegId[kJpgMaxImageId + 1];

void releaseEntry(int n) {
    if (jpegId[n]) {
        jpgResetJpeg(jpegId[n]);
        FreeMemoryInternal(jpegId[n]);
        jpegId[n] = nullptr;
    }
    pnJpegId[n].store(0, std::memory_order_release);
}
}  // namespace

JPGCODEC* jpgCodecObject(int32_t id) {
    return id >= 1 && id <= kJpgMaxImageId ? jpegId[id] : nullptr;
}

// Stores an object under an id the caller holds (internal to the codec).
void jpgSetCodecObject(int32_t id, JPGCODEC* obj) {
    if (id >= 1 && id <= kJpgMaxImageId) jpegId[id] = obj;
}

// The routines themselves; their entry and exit lines are written by the
// public routines at the end of this file.
namespace codecstep {

long PVJPGResetJpeg(int32_t* pnJPGImageId) {
    if (!pnJPGImageId) {
        JLOG(kSrc, 3, "Message: null image Id pointer.\n");
        return 1;
    }
    const int32_t id = *pnJPGImageId;
    if (id == -1) {
        for (int n = 0; n <= kJpgMaxImageId; ++n) releaseEntry(n);
    } else if (id >= 0 && id <= kJpgMaxImageId) {
        releaseEntry(id);
    }
    *pnJPGImageId = 0;
    return 1;
}

long jpgAssignImageId(int32_t* pnJPGImageId) {
    if (!pnJPGImageId) return -2;
    ::PVJPGResetJpeg(pnJPGImageId);
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int n = 1; n <= kJpgMaxImageId; ++n) {
            if (pnJpegId[n].exchange(1, std::memory_order_acq_rel) != 0) continue;
            if (jpegId[n]) {  // left over from before: released now
                jpgResetJpeg(jpegId[n]);
                FreeMemoryInternal(jpegId[n]);
                jpegId[n] = nullptr;
            }
            *pnJPGImageId = n;
            return 1;
        }
    }
    JLOG(kSrc, 1, "Error!!Busy...MSGOut: %d\n", -8);
    return -8;
}

}  // namespace codecstep

long PVJPGResetJpeg(int32_t* pnJPGImageId) {
    CODEC_IN_ID();
    const long r = codecstep::PVJPGResetJpeg(pnJPGImageId);
    CODEC_OUT(r);
    return r;
}

long jpgAssignImageId(int32_t* pnJPGImageId) {
    CODEC_IN_ID();
    const long r = codecstep::jpgAssignImageId(pnJPGImageId);
    CODEC_OUT(r);
    return r;
}
