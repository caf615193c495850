#include "descreen_tone.h"

#include <algorithm>
#include <cstring>

#include "imageops/byte_table.h"
#include "imageops/coarse_pixel_mean.h"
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

// How many scanned pixels, along each axis, make one pixel of the asked
// resolution (descreening scans at 300 or 600 dpi whatever was asked).
int ScannedPixelsPerAskedPixel(const Kestova_Scanner* s) {
  const int asked = s->val[OPT_RESOLUTION].w, scanned = s->imageInfo.Resolution;
  if (asked <= 0 || scanned <= asked) return 1;
  return std::min(8, (scanned + asked / 2) / asked);
}

// The levels the tone curve sees. A plain scan at the asked resolution
// averages a printed screen's dots over its coarser pixels inside the
// device, and the curve then works on those mixed levels; at the finer
// resolution the pixels hold purer dot and paper levels, and the curve,
// not being linear, gives them another mean (a 60-line screen read 5
// levels darker in grey and over 20 in colour). Averaged over the asked
// pixel's block first, the page gets the tone of the plain scan.
void SeenAtTheAskedResolution(Kestova_Scanner* s) {
  const int n = ScannedPixelsPerAskedPixel(s);
  if (n <= 1) return;
  if (!CoarsePixelMeanInPlace(s->ip_buffer.pBuffer, s->imageInfo, n))
    DBG(1, "Descreen - no memory for the mean over %dx%d pixels, the tone is that of the finer pixels\n", n, n);
}

bool IsIdentity(const ByteTable& table) {
  for (int b = 0; b < 256; ++b)
    if (table[b] != b) return false;
  return true;
}

}  // namespace

void ToneBeforeDescreenBlur(Kestova_Scanner* s) {
  s->bToneBeforeBlur = ToneMayGoBeforeBlur(s) ? 1 : 0;
  if (!s->bToneBeforeBlur) return;
  DBG(3, "Descreen - tone tables applied before the blur\n");
  BYTE* image = s->ip_buffer.pBuffer;
  const uint64_t size = ImageBytes(s->imageInfo);
  const bool grey = s->imageInfo.BitsPerPixel == 8;
  ByteTable tables[3];
  if (grey)
    std::memcpy(tables[0], s->GammaTable_bak[0], sizeof(ByteTable));
  else
    ColourTables(s, tables);
  // A tone that changes no level needs neither the coarser pixels nor the pass.
  if (IsIdentity(tables[0]) && (grey || (IsIdentity(tables[1]) && IsIdentity(tables[2])))) return;
  SeenAtTheAskedResolution(s);
  if (grey)
    ApplyByteTable(image, size, tables[0]);
  else
    ApplyPixelTables(image, size, tables[0], tables[1], tables[2]);
}
