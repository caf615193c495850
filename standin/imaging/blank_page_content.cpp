#include "blank_page_content.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging_interface.h"
#include "ks_jpeg.h"
#include "luma_plane.h"
#include "output_image.h"
#include "runtime/jpg_result.h"

namespace {

constexpr uint32_t kReferenceDpi = 300;
// A page described at less is taken as this (an eighth of the reference),
// so that an odd resolution cannot ask for an enormous copy.
constexpr uint32_t kLeastDpi = kReferenceDpi / 8;
// The copy is refused beyond this many bytes.
constexpr uint64_t kMostPlaneBytes = uint64_t(1) << 31;
// Levels this close below the paper's are the paper's own shading and noise.
constexpr int kPaperSpread = 48;
// Paper is no darker than this.
constexpr int kLightest = 128;
constexpr BYTE kSizeQuality = 0x1F;  // level 15, every component sampled 1 by 1

struct Plane {
  std::vector<BYTE> levels;
  uint32_t width = 0, height = 0;
  BYTE* Line(uint32_t y) { return levels.data() + uint64_t(y) * width; }
};

// The commonest light level inside [x0, x1) x [y0, y1): the paper; white
// when nothing there is light.
int PaperLevel(const PageImage& page, std::vector<BYTE>& line, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  uint64_t count[256] = {};
  for (uint32_t y = y0; y < y1; ++y) {
    LumaLine(page, y, line.data());
    for (uint32_t x = x0; x < x1; ++x) ++count[line[x]];
  }
  const uint64_t* paper = std::max_element(count + kLightest, count + 256);
  return *paper ? int(paper - count) : 255;
}

// Source span [first, end) that reference pixel i covers at `dpi`; never empty.
void Span(uint32_t i, uint32_t dpi, uint32_t limit, uint32_t* first, uint32_t* end) {
  *first = std::min<uint32_t>(uint32_t(uint64_t(i) * dpi / kReferenceDpi), limit - 1);
  *end = std::clamp<uint32_t>(uint32_t(uint64_t(i + 1) * dpi / kReferenceDpi), *first + 1, limit);
}

// The inside of the page (a twentieth of each edge left out, where shadows
// and the backing lie) at the reference resolution, every level averaged
// over the source pixels it covers, then measured against the paper: the
// paper and its shading white, ink scaled to it. False when the copy would
// be too large.
bool ReferencePlane(const PageImage& page, const NIDATA* ni, std::vector<BYTE>& line, Plane* out) {
  const uint32_t mx = page.width / 20, my = page.height / 20;
  const uint32_t w = page.width - 2 * mx, h = page.height - 2 * my;
  const uint32_t xdpi = std::max<uint32_t>(kLeastDpi, ni->InImage.XRes ? ni->InImage.XRes : kReferenceDpi);
  const uint32_t ydpi = std::max<uint32_t>(kLeastDpi, ni->InImage.YRes ? ni->InImage.YRes : xdpi);
  const uint64_t width = std::max<uint64_t>(1, uint64_t(w) * kReferenceDpi / xdpi);
  const uint64_t height = std::max<uint64_t>(1, uint64_t(h) * kReferenceDpi / ydpi);
  if (width * height > kMostPlaneBytes) return false;
  const int paper = std::max(1, PaperLevel(page, line, mx, my, mx + w, my + h));
  out->width = uint32_t(width), out->height = uint32_t(height);
  out->levels.assign(width * height, 255);
  std::vector<uint32_t> sums(out->width);
  std::vector<uint32_t> xFirst(out->width), xEnd(out->width);
  for (uint32_t x = 0; x < out->width; ++x) Span(x, xdpi, w, &xFirst[x], &xEnd[x]);
  for (uint32_t y = 0; y < out->height; ++y) {
    uint32_t yFirst, yEnd;
    Span(y, ydpi, h, &yFirst, &yEnd);
    std::fill(sums.begin(), sums.end(), 0);
    for (uint32_t sy = yFirst; sy < yEnd; ++sy) {
      LumaLine(page, my + sy, line.data());
      const BYTE* inner = line.data() + mx;
      for (uint32_t x = 0; x < out->width; ++x)
        for (uint32_t sx = xFirst[x]; sx < xEnd[x]; ++sx) sums[x] += inner[sx];
    }
    BYTE* o = out->Line(y);
    for (uint32_t x = 0; x < out->width; ++x) {
      const int v = int(sums[x] / ((xEnd[x] - xFirst[x]) * (yEnd - yFirst)));
      o[x] = v >= paper - kPaperSpread ? 255 : BYTE(std::min(254, v * 255 / paper));
    }
  }
  return true;
}

// The smallest rectangle holding every level that is not paper; false when
// there is none.
bool ContentBox(Plane& plane, uint32_t* x0, uint32_t* y0, uint32_t* x1, uint32_t* y1) {
  *x0 = plane.width, *y0 = plane.height, *x1 = 0, *y1 = 0;
  for (uint32_t y = 0; y < plane.height; ++y) {
    const BYTE* l = plane.Line(y);
    for (uint32_t x = 0; x < plane.width; ++x)
      if (l[x] != 255) {
        *x0 = std::min(*x0, x), *x1 = std::max(*x1, x + 1);
        *y0 = std::min(*y0, y), *y1 = std::max(*y1, y + 1);
      }
  }
  return *x1 > *x0;
}

long GreyJpegSize(const BYTE* levels, uint32_t width, uint32_t height, const NIDATA* ni, unsigned long* size,
                  long* status) {
  NIDATA job;
  std::memset(&job, 0, sizeof job);
  job.InImage = ni->InImage;
  job.InImage.x = job.InImage.y = 0;
  job.InImage.ScanMode = NI_MODE_GRAY;
  job.InImage.BitsPerPixel = 8;
  job.InImage.SamplePerPixel = 1;
  job.InImage.Pixel = width;
  job.InImage.Line = height;
  job.InImage.BytesPerLine = width;
  job.InImage.XRes = job.InImage.YRes = kReferenceDpi;
  job.OutImage.Gray.Compression = 2;
  job.OutImage.Gray.JPEGQuality = kSizeQuality;
  void* jfif = nullptr;
  const long msg = JpegEncoder(const_cast<BYTE*>(levels), &jfif, &job, size, status);
  FreeMemory(jfif);
  return msg;
}

}  // namespace

long PageContentBytes(const PageImage& page, const NIDATA* ni, uint64_t* bytes, long* status) {
  return GuardMemory(status, [&]() -> long {
    *bytes = 0;
    std::vector<BYTE> line(page.width);
    Plane plane;
    if (!ReferencePlane(page, ni, line, &plane)) return OutOfMemory(status);
    uint32_t x0, y0, x1, y1;
    if (!ContentBox(plane, &x0, &y0, &x1, &y1)) return jpg::kMsgOk;
    const uint32_t w = x1 - x0, h = y1 - y0;
    std::vector<BYTE> box(uint64_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) std::memcpy(box.data() + uint64_t(y) * w, plane.Line(y0 + y) + x0, w);
    unsigned long content = 0, paper = 0;
    long msg = GreyJpegSize(box.data(), w, h, ni, &content, status);
    if (msg != jpg::kMsgOk) return msg;
    std::fill(box.begin(), box.end(), BYTE(255));
    msg = GreyJpegSize(box.data(), w, h, ni, &paper, status);
    if (msg != jpg::kMsgOk) return msg;
    *bytes = content > paper ? content - paper : 0;
    return jpg::kMsgOk;
  });
}
