// PatchCode: tells whether a page is a patch-code sheet and which type it
// carries, as detail -1024 - type (-1025 for type 1 ... -1030 for type 6;
// the numbering is in standin/imaging/README.md); detail 0 when the page
// has none. The image is not changed and none is returned.
#include "cleanup/patch_code.h"
#include "imaging_interface.h"
#include "runtime/jpg_result.h"

namespace {
constexpr long kFirstPatchDetail = -1024;
}  // namespace

extern "C" __attribute__((visibility("default"))) long PatchCode(void* src, void**, NIDATA* ni, void*,
                                                                  long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  const int type = FindPatchCode(page, ni->InImage.XRes ? ni->InImage.XRes : 300,
                                 ni->InImage.YRes ? ni->InImage.YRes : 300);
  jpg::putStatus(status, type ? kFirstPatchDetail - type : jpg::kStNone);
  return jpg::kMsgOk;
}
