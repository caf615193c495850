/*
 * Turns the brightness, contrast and gamma options into four 256-byte tables, index 0 for grey and
 * 1 to 3 for the colour channels. The finished set is copied to GammaTable_bak for the backend's
 * own tone step, and after that the caller's set may be overwritten with the identity.
 */
#include "job_gamma.h"

#include <cstdio>
#include <cstring>

#include "backend_state.h"
#include "options/device_actions.h"
#include "options/option_index.h"
#include "sanei/sanei_debug.h"
#include "scan/request/gamma_table.h"
#include "scan/worker/scan_state.h"

namespace {

// Brightness or contrast option (fixed-point percent) on the -127..127 scale.
int ToneValue(SANE_Word percent_fixed) { return static_cast<int>(SANE_UNFIX(percent_fixed) * 127.0 / 100.0); }

void TraceVector(const char* title, const SANE_Int* v) {
  DBG(255, "%s", title);
  for (int row = 0; row < 16; ++row) {
    char line[16 * 3 + 2] = {};
    // Each entry writes three characters and a terminator that the next entry overwrites; the last
    // starts at 45 and ends at 48, inside the 50 bytes.
    for (int i = 0; i < 16; ++i) std::snprintf(line + i * 3, 4, "%02X ", v[row * 16 + i] & 0xFF);
    DBG(255, "%s\n", line);
  }
}

}  // namespace

void BuildJobGammaTables(Kestova_Scanner* s, BYTE device_tables[4][256]) {
  const int brightness = ToneValue(s->val[OPT_BRIGHTNESS].w);
  const int contrast = ToneValue(s->val[OPT_CONTRAST].w);
  DBG(3, "g_bAPSetGamma = %d, g_bAPSetRGBGamma = %d\n", g_bAPSetGamma, g_bAPSetRGBGamma);
  // A KS_THRESHOLDED job takes the default even when the application has set a gamma vector.
  const int use_default = (s->c_mode == KS_THRESHOLDED || (!g_bAPSetGamma && !g_bAPSetRGBGamma)) ? 1 : 0;
  std::memset(device_tables, 0, 4 * 256);
  std::memset(s->GammaTable_bak, 0, sizeof s->GammaTable_bak);
  if (g_bAPSetGamma) TraceVector("AP Set Gamma:\n", s->gamma_table[0]);
  if (g_bAPSetRGBGamma) {
    TraceVector("AP Set Gamma R:\n", s->gamma_table[1]);
    TraceVector("AP Set Gamma G:\n", s->gamma_table[2]);
    TraceVector("AP Set Gamma B\n", s->gamma_table[3]);
  }
  const SANE_Int* grey = s->gamma_table[0];
  BuildAPIGammaTable(device_tables[0], use_default, grey, grey, brightness, contrast);
  for (int n = 1; n < 4; ++n)
    BuildAPIGammaTable(device_tables[n], use_default, grey, s->gamma_table[n], brightness, contrast);
  // This copy has to come before the identity is written below, or the backend would lose the
  // tone.
  std::memcpy(s->GammaTable_bak, device_tables, sizeof s->GammaTable_bak);
  const auto& j = s->adv_setting.JpegTransferInfo;
  // When the page arrives uncompressed or is decoded here, the backend can apply the tone itself,
  // so the device gets the identity and the curve does not act twice. A JPEG page that is not
  // decoded keeps the built tables in the device.
  if (j.JpegScan == 0 || j.DoJpegDecode == 1) {
    g_bSetGamma10 = 1;
    DBG(3, "g_bSetGamma10 = %d\n", g_bSetGamma10);
    for (int n = 0; n < 4; ++n)
      for (int i = 0; i < 256; ++i) device_tables[n][i] = static_cast<BYTE>(i);
  }
}
