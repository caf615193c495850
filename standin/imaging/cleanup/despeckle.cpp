#include "despeckle.h"

#include "pix_image.h"

PIX* RemoveSpeckles(PIX* bw, const SpeckleRule& rule) {
  const int side = 2 * rule.radius + 1;
  l_int32 changed = 0;
  PixPtr specks(pixSelectBySize(bw, side, side, 8, L_SELECT_IF_BOTH, L_SELECT_IF_LTE, &changed));
  if (!specks) return nullptr;
  if (rule.max_pixels < side * side) {
    specks.reset(pixSelectByArea(specks.get(), static_cast<l_float32>(rule.max_pixels), 8, L_SELECT_IF_LTE,
                                 &changed));
    if (!specks) return nullptr;
  }
  PixPtr solid(pixSubtract(nullptr, bw, specks.get()));
  if (!solid) return nullptr;
  // A speck that lies within reach of larger ink (the dot of an i, a full
  // stop) belongs to the text: grow those specks back whole from the part
  // that lies in reach.
  const int reach = 2 * rule.keep_distance + 1;
  PixPtr near_text(pixDilateCompBrickDwa(nullptr, solid.get(), reach, reach));
  if (!near_text) return nullptr;
  PixPtr touching(pixAnd(nullptr, specks.get(), near_text.get()));
  if (!touching) return nullptr;
  PixPtr kept(pixSeedfillBinary(nullptr, touching.get(), specks.get(), 8));
  if (!kept) return nullptr;
  return pixOr(nullptr, solid.get(), kept.get());
}
