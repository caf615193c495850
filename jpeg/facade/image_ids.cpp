// Image ids for both codecs: one id names libjpeg-turbo slot n and own-codec
// object n alike. Also the empty hooks callers run around codec work.
#include "../codec/codec_interface.h"
#include "../libjpeg/libjpeg_binding.h"
#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "facade.h"
#include "facade_trace.h"

namespace {
constexpr const char* kSrc = "./JPGJpegLib.cpp";
}

void jpgEncoderRun() {}
void jpgDecoderRun() {}
void jpgEncoderStop() {}
void jpgDecoderStop() {}

void jpgReset(BYTE* pbyImageId, long all) {
    JLOG(kSrc, 2, "In\n");
    if (!pbyImageId && !all) {
        JLOG(kSrc, 2, "Out\n");
        return;
    }
    if (all) {
        JLOG(kSrc, 2, "LIBJPEG_VERSION=%d\n", 62);
        for (int n = 1; n <= kJpgMaxImageId; ++n) jpgLibJPEGReleaseSlot(n);
        int32_t every = -1;
        PVJPGResetJpeg(&every);
    } else {
        const int n = *pbyImageId;
        jpgLibJPEGReleaseSlot(n);
        int32_t id = n;
        PVJPGResetJpeg(&id);
    }
    if (pbyImageId) *pbyImageId = 0;
    JLOG(kSrc, 2, "Out\n");
}

// The operations themselves; their entry and exit lines are written by
// the public operations at the end of this file.
namespace facadestep {

long jpgAssign(BYTE* pbyImageId, long* pStatus) {
    if (!pbyImageId) {
        jpg::putStatus(pStatus, jpg::kStNullPointer);
        return jpg::kMsgBadValue;
    }
    jpgReset(pbyImageId, 0);
    int32_t id = 0;
    const long out = jpgAssignImageId(&id);
    const long msg = jpgGetPVMessage(static_cast<int>(out), pStatus);
    if (out == 1) *pbyImageId = static_cast<BYTE>(id);
    JLOG(kSrc, 2, "MSGOut: %ld\n", out);
    return msg;
}

}  // namespace facadestep

long jpgAssign(BYTE* pbyImageId, long* pStatus) {
    JLOG(kSrc, 2, "In\n");
    JLOG(kSrc, 2, "In: pbyImageId=%p, pbyImageId[0]=%d\n", static_cast<void*>(pbyImageId),
         pbyImageId ? *pbyImageId : 0);
    const long msg = facadestep::jpgAssign(pbyImageId, pStatus);
    if (pbyImageId) JLOG(kSrc, 2, "Out: pbyImageId[0]=%d\n", *pbyImageId);
    return msg;
}
