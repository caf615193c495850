#include "form_lines.h"

#include <algorithm>

#include "pix_image.h"

namespace {
// Ink of the lines of one direction: the runs at least `length` long,
// found at half the resolution (an ink pixel there stands for any ink in
// its two by two block), and the ragged ink along their sides.
PIX* LineInk(PIX* bw, PIX* half, int length, bool horizontal) {
  const int half_length = std::max(2, length / 2 - 1);
  PixPtr runs(horizontal ? pixOpenCompBrickExtendDwa(nullptr, half, half_length, 1)
                         : pixOpenCompBrickExtendDwa(nullptr, half, 1, half_length));
  if (!runs) return nullptr;
  PixPtr widened(horizontal ? pixDilateBrickDwa(nullptr, runs.get(), 1, 3)
                            : pixDilateBrickDwa(nullptr, runs.get(), 3, 1));
  if (!widened) return nullptr;
  PixPtr full(pixExpandBinaryPower2(widened.get(), 2));
  if (!full) return nullptr;
  // The expansion may reach a pixel beyond an odd width or height.
  BOX* page = boxCreate(0, 0, pixGetWidth(bw), pixGetHeight(bw));
  PixPtr fitted(pixClipRectangle(full.get(), page, nullptr));
  boxDestroy(&page);
  if (!fitted) return nullptr;
  return pixAnd(nullptr, fitted.get(), bw);
}

// Puts back the part of the removed line ink where a stroke comes in on
// one side and leaves on the other: the gap the line left in the stroke,
// closed across the line's direction. Done line by line inside the line's
// box widened by the bridge's span, so that only the lines' own
// surroundings are worked on.
bool RestoreCrossings(PIX* out, PIX* rest, PIX* line_ink, int thickness, bool horizontal) {
  const int span = thickness + 3;
  BOXA* boxes = pixConnCompBB(line_ink, 8);
  if (!boxes) return false;
  bool ok = true;
  for (l_int32 i = 0; i < boxaGetCount(boxes) && ok; ++i) {
    l_int32 x, y, w, h;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    if (horizontal)
      y -= span, h += 2 * span;
    else
      x -= span, w += 2 * span;
    BOX* around = boxCreate(x, y, w, h);
    BOX* clipped = nullptr;
    PixPtr local(pixClipRectangle(rest, around, &clipped));
    PixPtr local_ink(pixClipRectangle(line_ink, around, nullptr));
    ok = local && local_ink && clipped;
    if (ok) {
      PixPtr bridged(horizontal ? pixCloseSafeBrick(nullptr, local.get(), 1, span)
                                : pixCloseSafeBrick(nullptr, local.get(), span, 1));
      ok = bridged != nullptr;
      if (ok) {
        pixAnd(bridged.get(), bridged.get(), local_ink.get());
        l_int32 cx, cy, cw, ch;
        boxGetGeometry(clipped, &cx, &cy, &cw, &ch);
        pixRasterop(out, cx, cy, cw, ch, PIX_SRC | PIX_DST, bridged.get(), 0, 0);
      }
    }
    boxDestroy(&clipped);
    boxDestroy(&around);
  }
  boxaDestroy(&boxes);
  return ok;
}
}  // namespace

PIX* RemoveFormLines(PIX* bw, const LineRule& rule) {
  if (pixGetWidth(bw) < 4 || pixGetHeight(bw) < 4) return pixCopy(nullptr, bw);  // no room for a line
  PixPtr half(pixReduceRankBinary2(bw, 1, nullptr));
  if (!half) return nullptr;
  PixPtr h_ink, v_ink;
  if (rule.horizontal) {
    h_ink.reset(LineInk(bw, half.get(), rule.min_width, true));
    if (!h_ink) return nullptr;
  }
  if (rule.vertical) {
    v_ink.reset(LineInk(bw, half.get(), rule.min_height, false));
    if (!v_ink) return nullptr;
  }
  PixPtr rest(pixCopy(nullptr, bw));
  if (!rest) return nullptr;
  for (PIX* ink : {h_ink.get(), v_ink.get()})
    if (ink) pixSubtract(rest.get(), rest.get(), ink);
  PixPtr out(pixCopy(nullptr, rest.get()));
  if (!out) return nullptr;
  for (PIX* ink : {h_ink.get(), v_ink.get()})
    if (ink && !RestoreCrossings(out.get(), rest.get(), ink, rule.max_thickness, ink == h_ink.get())) return nullptr;
  return out.release();
}
