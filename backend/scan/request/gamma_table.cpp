/*
 * Builds 256-entry lookup tables from input tone to output tone. BuildGammaTable starts from the
 * identity and applies contrast, brightness and gamma in that order, each to the result of the
 * step before. BuildAPIGammaTable chains three tables into one.
 */
#include "scan/request/gamma_table.h"

#include <algorithm>
#include <cmath>

#include "options/device_actions.h"

namespace {

BYTE ClampByte(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// Positive contrast stretches the middle of the range over 0..255.
void StretchContrast(BYTE t[256], int c) {
  for (int i = 0; i < std::min(c, 256); ++i) t[i] = 0;
  // From a contrast of 128 up no middle range is left, so the table becomes a step at c; this also
  // keeps the span below positive.
  if (c >= 255 - c) {
    for (int i = c; i < 256; ++i) t[i] = 255;
    return;
  }
  const int span = 255 - 2 * c;
  // With c = 50 the span is 155: entry 50 gives 0, 127 gives 126 and 204 gives 253.
  for (int k = 0; k <= 254 - 2 * c; ++k) t[c + k] = static_cast<BYTE>(255 * k / span);
  for (int i = 255 - c; i < 256; ++i) t[i] = 255;
}

// Negative contrast squeezes 0..255 into -c..255+c.
void CompressContrast(BYTE t[256], int c) {
  BYTE h[256];
  int sum = 0;
  // With c = -50, input 0 becomes 50 and input 255 becomes 205.
  for (int i = 0; i < 256; ++i, sum += 255 + 2 * c) h[i] = ClampByte(sum / 255 - c);
  for (int i = 0; i < 256; ++i) t[i] = h[t[i]];
}

void ApplyGamma(BYTE t[256], int gamma_x100) {
  // Gamma 0 would divide by zero below, so it gives an all-zero table.
  if (gamma_x100 == 0) {
    std::fill(t, t + 256, BYTE{0});
    return;
  }
  // A gamma_x100 of 180 gives the exponent 0.556, which lifts 64 to 118.
  const float exponent = 100.0f / static_cast<float>(gamma_x100);
  for (int i = 0; i < 256; ++i) {
    const float ratio = static_cast<float>(t[i]) / 255.0f;
    const double v = static_cast<double>(std::pow(ratio, exponent)) * 255.0 + 0.5;
    t[i] = static_cast<BYTE>(std::clamp(v, 0.0, 255.0));
  }
}

// A frontend vector with every value limited to a byte.
void ClampedVector(BYTE out[256], const SANE_Int* v) {
  for (int i = 0; i < 256; ++i) out[i] = ClampByte(v[i]);
}

}  // namespace

void BuildGammaTable(BYTE table[256], int brightness, int contrast, int gamma_x100) {
  for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(i);
  if (contrast > 0) StretchContrast(table, contrast);
  if (contrast < 0) CompressContrast(table, contrast);
  if (brightness != 0)
    for (int i = 0; i < 256; ++i) table[i] = ClampByte(table[i] + brightness);
  ApplyGamma(table, gamma_x100);
}

void BuildAPIGammaTable(BYTE out[256], int use_default, const SANE_Int* gray, const SANE_Int* channel,
                        int brightness, int contrast) {
  BYTE frontend[256], default_gamma[256], tone[256];
  BuildGammaTable(frontend, 0, 0, 100);
  if (g_bAPSetGamma && gray) ClampedVector(frontend, gray);
  // Runs second, so a channel vector replaces the gray one when both apply.
  if (g_bAPSetRGBGamma && channel) ClampedVector(frontend, channel);
  BuildGammaTable(default_gamma, 0, 0, use_default ? 180 : 100);
  BuildGammaTable(tone, brightness, contrast, 100);
  // Read from the inside out: tone first, then the default gamma, then the frontend's curve.
  for (int i = 0; i < 256; ++i) out[i] = frontend[default_gamma[tone[i]]];
}
