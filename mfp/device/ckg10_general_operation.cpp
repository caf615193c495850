// CKG10: tag-addressed queries (overscan limits from the device
// information) and the scan-function switch.
#include <cstring>

#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "device/device_info_tags.h"
#include "device/tag_lookup.h"
#include "os/debug.h"

namespace {

// Operation codes of GeneralOperation. Any other code passes through the call without a command or
// a result.
constexpr BYTE kRead = 1;
constexpr BYTE kWrite = 2;
constexpr WORD kEnableScanFunctionTag = 0x4016;

// One row per supported query: the first two members translate the caller's tag, the rest are log
// texts. Each valueLine must keep exactly one %d, because the value is passed to it as an int.
struct OverscanTag {
    WORD tag;                   // the caller's tag
    std::uint32_t infoTag;      // device-information tag with the maximum
    const char* queryLine;
    const char* presentLine;
    const char* valueLine;
};

constexpr OverscanTag kOverscanTags[] = {
    {1, ksmfp::info::kOverscanHead, "  TAG_OVERSCAN_MAX_HEAD_ATTACH", "  OVER_SCAN_HEAD_ATTACH true", "  qwOverScanHead=%d"},
    {3, ksmfp::info::kOverscanTail, "  TAG_OVERSCAN_MAX_TAIL_ATTACH", "  OVER_SCAN_TAIL_ATTACH true", "  qwOverScanTail=%d"},
    {5, ksmfp::info::kOverscanLeft, "  TAG_OVERSCAN_MAX_LEFT_ATTACH", "  OVER_SCAN_LEFT_ATTACH true", "  qwOverScanLeft=%d"},
    {7, ksmfp::info::kOverscanRight, "  TAG_OVERSCAN_MAX_RIGHT_ATTACH", "  OVER_SCAN_RIGHT_ATTACH true",
     "  qwOverScanRight=%d"},
};

// Gives null for a tag without a row, for example 2, which the caller takes as "not an overscan
// query".
const OverscanTag* overscanTag(WORD tag) {
    for (const OverscanTag& t : kOverscanTags)
        if (t.tag == tag) return &t;
    return nullptr;
}

}  // namespace

BOOL CKG10::GeneralOperation(BYTE Operation, WORD Tag, DWORD, WORD, void* pData) {
    return runLocked(OnSuccess::KeepErrors, [&] {
        // The table is consulted for reads only, so a write with tag 1 matches neither branch and
        // sends nothing.
        const OverscanTag* overscan = Operation == kRead ? overscanTag(Tag) : nullptr;
        if (overscan) {
            KSMFP_LOG("%s", overscan->queryLine);
            std::uint64_t optical = opticalResolution();
            std::uint64_t maximum = 0;
            // When the device information holds no such limit, the query ends here without an
            // error being thrown, and pData keeps its old content.
            if (!ksmfp::loadMax(m_pKSMFP_TagStream.get(), overscan->infoTag, maximum)) return;
            KSMFP_LOG("%s", overscan->presentLine);
            KSMFP_LOG(overscan->valueLine, static_cast<int>(maximum));
            if (!pData) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::GeneralOperation()\npData==NULL");
            // Converts from base resolution to optical resolution. Multiplying first keeps the
            // precision: with an optical resolution of twice the base, a maximum of 51 becomes
            // 102. The result is cut to 16 bits.
            auto value = static_cast<std::uint16_t>(maximum * optical / ksmfp::info::kBaseResolution);
            // Copied bytewise, so pData needs no alignment, but it must have room for two bytes.
            std::memcpy(pData, &value, sizeof value);
        } else if (Operation == kWrite && Tag == kEnableScanFunctionTag) {
            m_pKSMFP_Driver->EnableScanFunction();
        }
    });
}
