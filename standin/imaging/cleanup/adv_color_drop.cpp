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
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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

// The grey levels of one line: the colour page's with the colour dropped,
// or a grey page's own.
class GreyLines {
 public:
  GreyLines(const PageImage& page, const DropRequest& request)
      : page_(page), dropper_(page.bits == 24 ? new ColourDropper(page, request) : nullptr) {}
  const BYTE* Line(uint32_t y, BYTE* buffer) const {
    if (!dropper_) return page_.Line(y);
    dropper_->Line(page_.Line(y), page_.width, buffer);
    return buffer;
  }

 private:
  const PageImage& page_;
  std::unique_ptr<ColourDropper> dropper_;
};

// Grey output; the document mode turns every level from `level` up into
// the paper.
void ToGrey(const PageImage& page, const GreyLines& lines, const NIDATA_GRAY& g, OutputImage* out) {
  const bool whiten = g.Mode == kGreyDocument && g.BackgroundLevel;
  for (uint32_t y = 0; y < page.height; ++y) {
    BYTE* line = out->Line(y);
    const BYTE* grey = lines.Line(y, line);
    if (grey != line) std::memcpy(line, grey, page.width);
    if (!whiten) continue;
    for (uint32_t x = 0; x < page.width; ++x)
      if (line[x] >= g.BackgroundLevel) line[x] = g.BackgroundColor;
  }
}

// Black-and-white output: black below the threshold, a set bit white.
void ToBw(const PageImage& page, const GreyLines& lines, BYTE threshold, std::vector<BYTE>* buffer,
          OutputImage* out) {
  for (uint32_t y = 0; y < page.height; ++y) {
    const BYTE* grey = lines.Line(y, buffer->data());
    BYTE* bits = out->Line(y);
    for (uint32_t x = 0; x < page.width; ++x)
      if (grey[x] >= threshold) bits[x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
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
  OutputImage out;
  std::vector<BYTE> buffer;
  try {
    buffer.resize(page.width);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(status);
  }
  if (!MakeOutput(&out, to_grey ? 8 : 1, page.width, page.height)) return OutOfMemory(status);
  const GreyLines lines(page, request);
  if (to_grey) {
    ToGrey(page, lines, ni->OutImage.Gray, &out);
  } else {
    const BYTE threshold = ni->OutImage.BW.BWThreshold ? ni->OutImage.BW.BWThreshold : kDefaultThreshold;
    ToBw(page, lines, threshold, &buffer, &out);
  }
  return DeliverImage(std::move(out), dst, ni, status);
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
