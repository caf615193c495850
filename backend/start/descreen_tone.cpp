#include "descreen_tone.h"

#include <cstring>

#include "imageops/byte_table.h"
#include "option_reading.h"
#include "options/string_lists.h"
#include "output/color_match.h"
#include "output/color_match_curves.h"
#include "output/convert_image_format.h"
#include "output/output_image.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"

namespace {

// Whether the tone may go before the blur. The page's one output must be
// grey from a grey page or colour from a colour page: the prepared page
// serves every output, and black-and-white gets no tone at all. Nothing
// between the blur and the tone's usual place may read the page's levels
// or write levels of its own that the tone would have reached: automatic
// colour detection judges the page and may change the output, edge
// cleanup and background processing write fill colours, and the colour
// profiles of "Photo" and "Mix" take the device's own levels. The
// "Document" curve is a byte table like the tone and goes with it.
bool ToneMayGoBeforeBlur(const Kestova_Scanner* s) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  if (!IsOn(s, OPT_DESCREEN) || g_bSetGamma10 != 1) return false;
  if (a.FrontAutoColorDetection || a.BackAutoColorDetection || a.EdgeCleanup) return false;
  if (ListEntry(s, OPT_BG_PROCESS, gBGProcessMode_list) != 0) return false;
  const WORD bpp = s->imageInfo.BitsPerPixel;
  if (s->bRemainOutputMode == KS_OUTPUT_GRAY) return bpp == 8;
  const BYTE match = a.Color.ColorMatch;
  return s->bRemainOutputMode == KS_OUTPUT_COLOR && bpp == 24 &&
         (match == KS_COLOR_MATCH_NONE || match == KS_COLOR_MATCH_DOCUMENT);
}

// The colour tables: the "Document" curve, when chosen, and then each
// channel's gamma table, as the output steps would apply them.
void ColourTables(const Kestova_Scanner* s, ByteTable (&tables)[3]) {
  for (int n = 0; n < 3; ++n) {
    std::memcpy(tables[n], s->GammaTable_bak[n + 1], sizeof(ByteTable));
    if (s->adv_setting.Color.ColorMatch == KS_COLOR_MATCH_DOCUMENT)
      ComposeByteTables(tables[n], kDocumentCurve, tables[n]);
  }
}

}  // namespace

void ToneBeforeDescreenBlur(Kestova_Scanner* s) {
  s->bToneBeforeBlur = ToneMayGoBeforeBlur(s) ? 1 : 0;
  if (!s->bToneBeforeBlur) return;
  DBG(3, "Descreen - tone tables applied before the blur\n");
  BYTE* image = s->ip_buffer.pBuffer;
  const uint64_t size = ImageBytes(s->imageInfo);
  if (s->imageInfo.BitsPerPixel == 8) {
    ApplyByteTable(image, size, s->GammaTable_bak[0]);
    return;
  }
  ByteTable tables[3];
  ColourTables(s, tables);
  ApplyPixelTables(image, size, tables[0], tables[1], tables[2]);
}
