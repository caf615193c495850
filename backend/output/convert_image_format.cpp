/*
 * Picks one type from the owed set and runs its maker, then the edge step and, for
 * black-and-white, the inversion. Each later step runs only while the status is good.
 */
#include "convert_image_format.h"

#include "bw_output.h"
#include "edge_output.h"
#include "gray_output.h"
#include "imageops/pixel_conversions.h"
#include "output_image.h"
#include "sanei/sanei_debug.h"

namespace {

KsStatus MakeColorOutput(Kestova_Scanner*) {
  DBG(3, "bDestMode == Color\n");
  return SANE_STATUS_GOOD;
}

struct OutputMaker {
  BYTE type;
  KsStatus (*make)(Kestova_Scanner*);
};
// The order is the priority: an owed set of 0x03 yields grey (0x02) before black-and-white (0x01).
constexpr OutputMaker kOutputMakers[] = {
    {KS_OUTPUT_COLOR, MakeColorOutput},
    {KS_OUTPUT_GRAY, MakeGrayOutput},
    {KS_OUTPUT_BW, MakeBWOutput},
};

}  // namespace

BYTE FirstOwedOutput(BYTE owed) {
  for (const OutputMaker& m : kOutputMakers)
    if (owed & m.type) return m.type;
  return 0;
}

KsStatus ConvertImageFormat(Kestova_Scanner* s, BYTE bDestMode) {
  DBG(3, "=>ConvertImageFormat()\n");
  const BYTE type = FirstOwedOutput(bDestMode);
  KsStatus st = SANE_STATUS_GOOD;
  // With nothing owed, type is 0 and no maker matches, yet the edge step still runs.
  for (const OutputMaker& m : kOutputMakers)
    if (m.type == type) st = m.make(s);
  if (st == SANE_STATUS_GOOD) st = ProcessEdges(s);
  // The own black-and-white operations set a bit for white; the frontend
  // wants 1 for black.
  if (st == SANE_STATUS_GOOD && type == KS_OUTPUT_BW) InvertImage(WorkingImage(s), s->ip_buffer.dwDataSize);
  DBG(3, "<=ConvertImageFormat(), status = %s\n", get_error_string(st));
  return st;
}
