#include "form_lines.h"

#include "pix_image.h"

namespace {
// Ink of the lines of one direction: the runs at least `length` long, and
// the ragged ink along their sides.
PIX* LineInk(PIX* bw, int length, bool horizontal) {
  PixPtr runs(horizontal ? pixOpenCompBrick(nullptr, bw, length, 1) : pixOpenCompBrick(nullptr, bw, 1, length));
  if (!runs) return nullptr;
  PixPtr widened(horizontal ? pixDilateBrick(nullptr, runs.get(), 1, 3) : pixDilateBrick(nullptr, runs.get(), 3, 1));
  if (!widened) return nullptr;
  return pixAnd(nullptr, widened.get(), bw);
}

// The part of the removed line ink where a stroke comes in on one side and
// leaves on the other: the gap the line left in the stroke, closed across
// the line's direction.
PIX* CrossingStrokes(PIX* rest, PIX* line_ink, int thickness, bool horizontal) {
  const int span = thickness + 3;
  PixPtr bridged(horizontal ? pixCloseSafeBrick(nullptr, rest, 1, span) : pixCloseSafeBrick(nullptr, rest, span, 1));
  if (!bridged) return nullptr;
  return pixAnd(nullptr, bridged.get(), line_ink);
}
}  // namespace

PIX* RemoveFormLines(PIX* bw, const LineRule& rule) {
  PixPtr h_ink, v_ink;
  PixPtr all_lines(pixCreateTemplate(bw));
  if (!all_lines) return nullptr;
  if (rule.horizontal) {
    h_ink.reset(LineInk(bw, rule.min_width, true));
    if (!h_ink) return nullptr;
    pixOr(all_lines.get(), all_lines.get(), h_ink.get());
  }
  if (rule.vertical) {
    v_ink.reset(LineInk(bw, rule.min_height, false));
    if (!v_ink) return nullptr;
    pixOr(all_lines.get(), all_lines.get(), v_ink.get());
  }
  PixPtr rest(pixSubtract(nullptr, bw, all_lines.get()));
  if (!rest) return nullptr;
  PixPtr out(pixCopy(nullptr, rest.get()));
  for (PIX* ink : {h_ink.get(), v_ink.get()}) {
    if (!ink || !out) continue;
    PixPtr strokes(CrossingStrokes(rest.get(), ink, rule.max_thickness, ink == h_ink.get()));
    if (!strokes) return nullptr;
    pixOr(out.get(), out.get(), strokes.get());
  }
  return out.release();
}
