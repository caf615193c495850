// The slots of the libjpeg-turbo binding and its error handling: errors
// leave the libjpeg call through the slot's return point, warnings are
// recorded as a Status without leaving it; libjpeg writes nothing itself.
#include <cstdlib>
#include <cstring>

#include "../runtime/debug_log.h"
#include "../runtime/jpg_result.h"
#include "../runtime/memory.h"
#include "libjpeg_api.h"
#include "libjpeg_binding.h"

LjSlot g_ljSlots[kLjSlots];

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";

struct CodeRow {
    int code;
    long msg;     // 1: keep the recorded Msg
    long status;
};
// libjpeg message codes of interface 62 and what they are recorded as.
constexpr CodeRow kCodes[] = {
    {1, -4002, -1014}, {12, -4002, -1014}, {15, -4002, -1014}, {25, -4002, -1014}, {27, -4002, -1014},
    {2, -4005, -1015}, {3, -4005, -1015}, {20, -4005, -1015}, {22, -4005, -1015}, {54, -4005, -1015},
    {5, -4003, -1015}, {6, -4003, -1015}, {7, -4003, -1015}, {8, -4003, -1015}, {9, -4003, -1015},
    {10, -4003, -1015}, {11, -4003, -1015}, {13, -4003, -1015}, {14, -4003, -1015},
    {16, -4003, -1015}, {17, -4003, -1015}, {18, -4003, -1015}, {19, -4003, -1015},
    {23, -4003, -1015}, {26, -4003, -1015}, {124, -4003, -1015}, {125, -4003, -1015},
    {21, -4004, -1015},
    {67, 1, -1007}, {116, 1, -1007}, {118, 1, -1007}, {123, 1, -1007}, {126, 1, -1007}, {127, 1, -1007},
};
// Any other error still fails the step: as damaged data.
constexpr long kUnlistedMsg = -4005, kUnlistedStatus = -1007;

LjError* errorOf(j_common_ptr cinfo) { return reinterpret_cast<LjError*>(cinfo->err); }

void recordCode(LjSlot& s, int code, bool isError) {
    for (const CodeRow& r : kCodes) {
        if (r.code != code) continue;
        if (r.msg != 1) s.msgCode = r.msg;
        s.statusCode = r.status;
        return;
    }
    if (isError) {
        s.msgCode = kUnlistedMsg;
        s.statusCode = kUnlistedStatus;
    } else {
        s.statusCode = jpg::kStWrongArgument;  // any other warning
    }
}

void formatInto(j_common_ptr cinfo, LjSlot& s) {
    s.lastMessage[0] = '\0';
    if (cinfo->err->format_message) cinfo->err->format_message(cinfo, s.lastMessage);
}

void jpgLibJPEGError_Exit(j_common_ptr cinfo) {
    LjError* e = errorOf(cinfo);
    LjSlot& s = g_ljSlots[e->slot];
    formatInto(cinfo, s);
    JLOG(kSrc, 1, "Warning/Error!!libjpeg Code=%d, Msg=%s\n", cinfo->err->msg_code, s.lastMessage);
    recordCode(s, cinfo->err->msg_code, true);
    std::longjmp(e->jump, 1);  // libjpeg must not be returned into after an error
}

void jpgLibJPEGError_Message(j_common_ptr) {}

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    LjError* e = errorOf(cinfo);
    LjSlot& s = g_ljSlots[e->slot];
    cinfo->err->num_warnings++;
    formatInto(cinfo, s);
    JLOG(kSrc, 1, "Warning/Error!!libjpeg Code=%d, Msg=%s\n", cinfo->err->msg_code, s.lastMessage);
    recordCode(s, cinfo->err->msg_code, false);
}
}  // namespace

jpeg_error_mgr* jpgLibJPEGInstallErrors(LjError* err, int slot) {
    std::memset(err, 0, sizeof *err);
    g_lj.LibJPEG_jpeg_std_error(&err->mgr);
    err->mgr.error_exit = jpgLibJPEGError_Exit;
    err->mgr.output_message = jpgLibJPEGError_Message;
    err->mgr.emit_message = emitMessage;
    err->slot = slot;
    return &err->mgr;
}

long jpgLibJPEGCheck(int id, long* pStatus) {
    LjSlot& s = g_ljSlots[id];
    if (s.msgCode < 0) {
        const long msg = s.msgCode;
        jpg::putStatus(pStatus, s.statusCode);
        s.msgCode = s.statusCode = 0;
        JLOG(kSrc, 1, "Error!!Illegal image Id: byId=%d\n", id);
        jpgLibJPEGReleaseSlot(id);
        return msg;
    }
    if (s.statusCode < 0) {
        jpg::putStatus(pStatus, s.statusCode);
        s.msgCode = s.statusCode = 0;
        JLOG(kSrc, 1, "Warning!!Illegal image Id: byId=%d\n", id);
    }
    return 0;
}

void jpgLibJPEGReleaseSlot(int n) {
    if (n < 1 || n >= kLjSlots) return;
    LjSlot& s = g_ljSlots[n];
    if (jpgPVIsLibJPEGLoaded()) {
        if (s.coderType == 1) g_lj.LibJPEG_jpeg_destroy_compress(&s.cs);
        if (s.coderType == 2) g_lj.LibJPEG_jpeg_destroy_decompress(&s.ds);
    }
    // libjpeg's memory destination may have replaced our buffer by one of
    // its own (malloc'd): both are released.
    if (s.buffer && s.buffer != s.ownBuffer) std::free(s.buffer);
    FreeMemoryInternal(s.ownBuffer);
    FreeMemoryInternal(s.lastLine);
    std::memset(&s, 0, sizeof s);
}

int jpgLibJPEGSlotType(int n) { return n >= 1 && n < kLjSlots ? g_ljSlots[n].coderType : 0; }
