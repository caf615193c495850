#include "split_image.h"

#include "output_conversion.h"
#include "output_image.h"
#include "sanei/sanei_debug.h"

namespace {

// A vertical cut keeps whole bytes in each half: a 1-bit half is a multiple
// of eight pixels.
void HalveWidth(const Image_Info& whole, Image_Info* half) {
  switch (whole.BitsPerPixel) {
    case 24:
      half->Width = whole.Width / 2;
      half->BytesPerLine = 3 * (whole.Width / 2);
      break;
    case 8:
      half->Width = half->BytesPerLine = whole.Width / 2;
      break;
    case 1:
      half->Width = (whole.Width / 16) * 8;
      half->BytesPerLine = whole.Width / 16;
      break;
    default:
      break;
  }
}

}  // namespace

bool SplitsPages(const Kestova_Scanner* s) {
  return s->adv_setting.SplitImage == KS_SPLIT_HORIZONTAL || s->adv_setting.SplitImage == KS_SPLIT_VERTICAL;
}

Image_Info SplitHalfInfo(const Image_Info& whole, int mode) {
  Image_Info half = {};
  half.BitsPerPixel = whole.BitsPerPixel;
  half.Resolution = whole.Resolution;
  if (mode == KS_SPLIT_HORIZONTAL) {
    half.Width = whole.Width;
    half.BytesPerLine = whole.BytesPerLine;
    half.Height = whole.Height / 2;
  } else if (mode == KS_SPLIT_VERTICAL) {
    half.Height = whole.Height;
    HalveWidth(whole, &half);
  }
  return half;
}

void SplitFirstHalf(Kestova_Scanner* s) {
  s->dwOriginBytesPerLine = s->imageInfo.BytesPerLine;
  s->dwRemainBytesInALine = 0;
  s->splitImageInfo = SplitHalfInfo(s->imageInfo, s->adv_setting.SplitImage);
  s->pSplitImageHead = WorkingImage(s);
  s->imageInfo = s->splitImageInfo;
}

SANE_Status ServeSecondSplitHalf(Kestova_Scanner* s) {
  DBG(3, "== Second Part of SplitImage ==\n");
  s->imageInfo = s->splitImageInfo;
  s->window_remain_size = static_cast<DWORD>(ImageBytes(s->imageInfo));
  s->dwRemainBytesInALine = 0;
  BYTE* start = WorkingImage(s);
  // The bottom half follows the top half; the right half of every line is
  // found by the reader from the line start.
  s->pSplitImageHead =
      s->adv_setting.SplitImage == KS_SPLIT_HORIZONTAL ? start + ImageBytes(s->splitImageInfo) : start;
  TraceFinalImageInfo(s);
  return SANE_STATUS_GOOD;
}
