// AdvColorDrop and AdvColorDrop2: a colour page to grey (OutMode 2) or
// black and white (OutMode 1) with one colour dropped to the paper. The
// block of the output (Gray or BW) gives:
// - ColorFilter: 0 nothing dropped, 1 red, 2 green, 3 blue, 4 the custom
//   colour of the extra argument ({R, G, B, ...}, AdvColorDrop2 only),
//   5 the hue that most coloured pixels of the page share;
// - AdvDrop: 65 pixels of that hue become paper, 129 likewise but dark
//   pixels of the hue (ink written over the form) stay dark, 1 the grey is
//   the colour's own channel;
// - DropThreshold 0 to 20: how faint a tint still counts as the colour
//   (a lower value drops fainter tints);
// - BackgroundColor: the paper; grey output of Mode 0 also turns every
//   level at or above BackgroundLevel into the paper;
// - BWThreshold: black-and-white output is black below it.
// A grey page has no colour to drop and is only converted.
#include "cleanup/colour_dropout.h"
#include "cleanup/pix_step.h"
#include "imaging_interface.h"
#include "runtime/jpg_result.h"

namespace {
enum { kCodeHue = 65, kCodeQuality = 129, kCodeChannel = 1 };
constexpr BYTE kDefaultThreshold = 128;
constexpr BYTE kGreyDocument = 0;

bool MethodOf(BYTE code, DropMethod* method) {
  switch (code) {
    case kCodeHue:
      *method = DropMethod::kHue;
      return true;
    case kCodeQuality:
      *method = DropMethod::kQuality;
      return true;
    case kCodeChannel:
      *method = DropMethod::kChannel;
      return true;
    default:
      return false;
  }
}

// The request of the output block; false when it asks for something this
// library does not know.
template <class Block>
bool RequestOf(const Block& block, const BYTE* custom, bool custom_allowed, DropRequest* request) {
  if (!MethodOf(block.AdvDrop, &request->method) || block.ColorFilter > static_cast<BYTE>(DropTarget::kAuto))
    return false;
  request->target = static_cast<DropTarget>(block.ColorFilter);
  if (request->target == DropTarget::kCustom) {
    if (!custom_allowed || !custom) return false;
    for (int i = 0; i < 3; ++i) request->custom[i] = custom[i];
  }
  request->threshold = block.DropThreshold;
  request->paper = block.BackgroundColor;
  return true;
}

void WhitenPaper(PIX* grey, BYTE level, BYTE paper) {
  const l_int32 w = pixGetWidth(grey), h = pixGetHeight(grey), wpl = pixGetWpl(grey);
  l_uint32* data = pixGetData(grey);
  for (l_int32 y = 0; y < h; ++y) {
    l_uint32* line = data + static_cast<int64_t>(y) * wpl;
    for (l_int32 x = 0; x < w; ++x)
      if (GET_DATA_BYTE(line, x) >= level) SET_DATA_BYTE(line, x, paper);
  }
}

long Drop(void* src, void** dst, NIDATA* ni, const BYTE* custom, bool custom_allowed, long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (page.bits == 1) return RefuseDepth(status);
  const int out_mode = ni->OutImage.OutMode & NI_MODE_MASK;
  if (out_mode != NI_MODE_GRAY && out_mode != NI_MODE_BW) return RefuseRequest(status);
  const bool to_grey = out_mode == NI_MODE_GRAY;
  DropRequest request;
  const bool known = to_grey ? RequestOf(ni->OutImage.Gray, custom, custom_allowed, &request)
                             : RequestOf(ni->OutImage.BW, custom, custom_allowed, &request);
  if (!known) return RefuseRequest(status);
  PixPtr grey;
  if (page.bits == 24) {
    PixPtr rgb = PixFromPage(page);
    if (rgb) grey.reset(DropColourToGrey(rgb.get(), request));
  } else {
    grey = GreyPixFromPage(page);
  }
  if (!grey) return OutOfMemory(status);
  if (to_grey) {
    const NIDATA_GRAY& g = ni->OutImage.Gray;
    if (g.Mode == kGreyDocument && g.BackgroundLevel) WhitenPaper(grey.get(), g.BackgroundLevel, g.BackgroundColor);
    return DeliverPix(grey.get(), dst, ni, status);
  }
  const BYTE threshold = ni->OutImage.BW.BWThreshold ? ni->OutImage.BW.BWThreshold : kDefaultThreshold;
  PixPtr bw(pixThresholdToBinary(grey.get(), threshold));
  return DeliverPix(bw.get(), dst, ni, status);
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) long AdvColorDrop(void* src, void** dst, NIDATA* ni, void*, long* status) {
  return Drop(src, dst, ni, nullptr, false, status);
}

__attribute__((visibility("default"))) long AdvColorDrop2(void* src, void** dst, NIDATA* ni, void* extra,
                                                          long* status) {
  return Drop(src, dst, ni, static_cast<const BYTE*>(extra), true, status);
}
}
