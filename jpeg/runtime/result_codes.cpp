// MSGOut to Msg/Status mapping and the process-wide libjpeg switch.
#include <atomic>

#include "debug_log.h"
#include "jpg_result.h"

namespace {
constexpr const char* kSrc = "./JPGCommon.cpp";
std::atomic<int> g_runLibJpeg{1};  // never set back to 1 once off
}  // namespace

// Starts from a default chosen by sign and lets a table row override it. An unlisted negative code
// such as -5 gives kMsgFailure with kStWrongArgument; 0 and unlisted positive codes give kMsgOk
// with kStNone. The listed -301 gives kMsgOk although it carries an error status.
long jpgGetPVMessage(int nMSGOut, long* pStatus) {
    struct Row { int out; long msg; long status; };
    static const Row kTable[] = {
        {1, jpg::kMsgOk, jpg::kStNone},
        {-2, jpg::kMsgBadValue, jpg::kStWrongArgument},
        {-3, jpg::kMsgException, jpg::kStWrongSequence},
        {-4, jpg::kMsgNotSupported, jpg::kStWrongArgument},
        {-6, jpg::kMsgDamaged, jpg::kStWrongSequence},
        {-9, jpg::kMsgNoMemory, jpg::kStNoMemory},
        {-10, jpg::kMsgBadValue, jpg::kStNullPointer},
        {-301, jpg::kMsgOk, jpg::kStWrongArgument},
        {-302, jpg::kMsgDamaged, jpg::kStWrongArgument},
    };
    long msg = jpg::kMsgOk, status = jpg::kStNone;
    if (nMSGOut < 0) {
        msg = jpg::kMsgFailure;
        status = jpg::kStWrongArgument;
    }
    for (const Row& r : kTable) {
        if (r.out == nMSGOut) {
            msg = r.msg;
            status = r.status;
            break;
        }
    }
    jpg::putStatus(pStatus, status);
    return msg;
}

int jpgDoRunLibJPEG(int turnOff) {
    if (!turnOff) return g_runLibJpeg.load();
    // exchange returns the previous value, so the warning is logged once even when several threads
    // turn the switch off together.
    if (g_runLibJpeg.exchange(0) != 0) JLOG(kSrc, 1, "Warning!!LibJPEG throws exception.\n");
    return 0;
}

int jpgDoRunIntelJpeg() { return 0; }
