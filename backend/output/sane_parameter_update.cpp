/*
 * Translates the current image geometry into SANE frame parameters, so it has to run again after a
 * step that changes imageInfo.
 */
#include "sane_parameter_update.h"

#include "sanei/sanei_debug.h"

void UpdateSaneParameter(Kestova_Scanner* s) {
  DBG(3, "=>UpdateSaneParameter()\n");
  const Image_Info& info = s->imageInfo;
  SANE_Parameters& p = s->params_after_ip;
  // SANE counts depth per sample: 24 bits are three samples of 8.
  if (info.BitsPerPixel == 24) {
    p.format = SANE_FRAME_RGB;
    p.depth = 8;
  } else {
    p.format = SANE_FRAME_GRAY;
    p.depth = info.BitsPerPixel;
  }
  p.pixels_per_line = static_cast<SANE_Int>(info.Width);
  p.lines = static_cast<SANE_Int>(info.Height);
  p.bytes_per_line = static_cast<SANE_Int>(info.BytesPerLine);
}
