// lThreshold: a grey or colour page to 1 bit by a dynamic threshold that
// follows the paper. A pixel is black when it is darker than the mean of
// its neighbourhood by more than a margin that shrinks as the sensitivity
// rises (fine print on any paper), or when it is darker than the fixed
// threshold's share of the paper's own brightness around it (dark areas
// wider than the neighbourhood, whose mean is their own level, stay solid,
// while paper that darkens across the page stays white). The paper's
// brightness is a map of the paper around every pixel (paper_map.h),
// which leaves out print and solid areas and fills the places they cover
// from the paper around them. A fill band along the edges that is far
// lighter than the paper beside it is no part of the page (page_frame.h).
// A set bit is white, as everywhere in the 1-bit images of the scanning
// path.
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "imaging_interface.h"
#include "luma_plane.h"
#include "output_image.h"
#include "page_frame.h"
#include "page_image.h"
#include "paper_map.h"
#include "pix_image.h"
#include "runtime/jpg_result.h"

namespace {
constexpr BYTE kDefaultSensitivity = 20;
constexpr BYTE kMaxSensitivity = 30;

// Half the side of the neighbourhood: about a fortieth of an inch, at
// least two pixels.
uint32_t RadiusFor(WORD dpi) { return std::max<uint32_t>(2, dpi / 40u); }

// Margin below the local mean, in grey levels: sensitivity 1 asks for a
// clear contrast (59 levels), the default 20 for 21, 30 for a slight one
// (6 levels, still above a scanner's noise).
int MarginFor(BYTE sensitivity) {
  if (sensitivity == 0 || sensitivity > kMaxSensitivity) sensitivity = kDefaultSensitivity;
  const int s = sensitivity, d = kDefaultSensitivity;
  return s <= d ? 21 + 2 * (d - s) : 21 - 3 * (s - d) / 2;
}

// The share of the fixed threshold below which a pixel is solid black, in
// fortieths: about half at sensitivity 1 (only deep ink), all of it at the
// default 20, seven quarters at 30 (light strokes and greys too), so that
// the sensitivity moves the whole page, not only the edges of fine print.
int SolidFortieths(BYTE sensitivity) {
  if (sensitivity == 0 || sensitivity > kMaxSensitivity) sensitivity = kDefaultSensitivity;
  return sensitivity <= kDefaultSensitivity ? 20 + sensitivity : 40 + 3 * (sensitivity - kDefaultSensitivity);
}

// Sums of grey levels over a window of lines that slides down the page,
// one sum per column, and their running total along the current line.
class WindowSums {
 public:
  bool Init(const LumaPlane& page) {
    page_ = &page;
    try {
      columns_.assign(page.width, 0);
      prefix_.assign(page.width + 1ull, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // Moves the window to lines [y0, y1); both ends only ever grow.
  void MoveTo(uint32_t y0, uint32_t y1) {
    for (; top_ < y0; ++top_) AddLine(top_, -1);
    for (; bottom_ < y1; ++bottom_) AddLine(bottom_, +1);
    for (uint32_t x = 0; x < page_->width; ++x) prefix_[x + 1] = prefix_[x] + columns_[x];
  }
  // Sum over columns [x0, x1) of the window.
  uint64_t Sum(uint32_t x0, uint32_t x1) const { return prefix_[x1] - prefix_[x0]; }

 private:
  void AddLine(uint32_t y, int sign) {
    const BYTE* line = page_->Line(y);
    for (uint32_t x = 0; x < page_->width; ++x) columns_[x] += sign * line[x];
  }
  const LumaPlane* page_ = nullptr;
  uint32_t top_ = 0;
  uint32_t bottom_ = 0;
  std::vector<int64_t> columns_;
  std::vector<uint64_t> prefix_;
};

// The rules of a page: the margin below the local mean, and the level
// below which a pixel is solid black, measured against the paper map or,
// without one, against the plain level.
struct Rules {
  uint32_t rx, ry;  // half the neighbourhood's sides
  int margin;
  int below_paper;
  int dark;
};

Rules RulesFor(const NIDATA& ni) {
  const int solid_share = SolidFortieths(ni.OutImage.BW.DyThreshold);
  return Rules{RadiusFor(ni.InImage.XRes), RadiusFor(ni.InImage.YRes), MarginFor(ni.OutImage.BW.DyThreshold),
               kPaperLevel * ni.OutImage.BW.BWThreshold * solid_share / (255 * 40),
               ni.OutImage.BW.BWThreshold * solid_share / 80};
}

// Sets the bits of pixels [x0, x1) of a 1-bit line: white.
void SetWhite(BYTE* line, uint32_t x0, uint32_t x1) {
  for (uint32_t x = x0; x < x1; ++x) line[x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
}

// Thresholds the page inside its frame into `bw`, the frame's place
// `frame.left`, `frame.top` from its corner; the frame itself is white,
// as the fill lighter than the paper is.
bool ThresholdInside(const LumaPlane& page, const PageFrame& frame, const NIDATA& ni, OutputImage* bw) {
  WindowSums sums;
  if (!sums.Init(page)) return false;
  const Rules r = RulesFor(ni);
  const PixPtr paper = PaperNormalised(page, ni.InImage.XRes, ni.InImage.YRes);
  const l_uint32* paper_data = paper ? pixGetData(paper.get()) : nullptr;
  const l_int32 paper_wpl = paper ? pixGetWpl(paper.get()) : 0;
  for (uint32_t y = 0; y < frame.top; ++y) SetWhite(bw->Line(y), 0, bw->width);
  for (uint32_t y = frame.top + page.height; y < bw->height; ++y) SetWhite(bw->Line(y), 0, bw->width);
  for (uint32_t y = 0; y < page.height; ++y) {
    const uint32_t y0 = y > r.ry ? y - r.ry : 0;
    const uint32_t y1 = std::min(page.height, y + r.ry + 1);
    sums.MoveTo(y0, y1);
    BYTE* line = bw->Line(y + frame.top);
    SetWhite(line, 0, frame.left);
    SetWhite(line, frame.left + page.width, bw->width);
    const l_uint32* paper_line = paper_data ? paper_data + static_cast<int64_t>(y) * paper_wpl : nullptr;
    for (uint32_t x = 0; x < page.width; ++x) {
      const uint32_t x0 = x > r.rx ? x - r.rx : 0;
      const uint32_t x1 = std::min(page.width, x + r.rx + 1);
      const uint64_t count = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
      const int mean = static_cast<int>(sums.Sum(x0, x1) / count);
      const int level = page.At(x, y);
      const bool solid = paper_line ? GET_DATA_BYTE(paper_line, x) < r.below_paper : level < r.dark;
      const bool black = solid || level + r.margin < mean;
      if (!black) SetWhite(line, frame.left + x, frame.left + x + 1);
    }
  }
  return true;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long lThreshold(void* src, void** dst, NIDATA* ni, void*,
                                                                   long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (page.bits == 1) return RefuseDepth(status);
  LumaPlane levels;
  OutputImage bw;
  if (!MakeLumaPlane(page, &levels) || !MakeOutput(&bw, 1, page.width, page.height)) return OutOfMemory(status);
  // A fill band far lighter than the paper beside it is left out of the
  // measures of the page, which is thresholded as if cut out of it.
  const PageFrame frame = FindFillFrame(levels, ni->InImage.XRes, ni->InImage.YRes);
  LumaPlane inside;
  if (!frame.Empty() && !InsideFrame(levels, frame, &inside)) return OutOfMemory(status);
  if (!ThresholdInside(frame.Empty() ? levels : inside, frame, *ni, &bw)) return OutOfMemory(status);
  return DeliverImage(std::move(bw), dst, ni, status);
}
