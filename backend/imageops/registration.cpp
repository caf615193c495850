#include <cstdlib>
#include <cstring>

#include "filters.h"
#include "pixel_access.h"

namespace {

constexpr int kFringe = 25;      // channel difference that counts as colour
constexpr int kStrongRed = 128;  // a red channel this bright is always colour
constexpr DWORD kMargin = 2;     // rows and columns left as they are

enum class Side { kVertical, kHorizontal, kSecondRight };

bool Coloured(const BYTE* d, Side side) {
  auto apart = [](int a, int b) { return a - b > kFringe || b - a > kFringe; };
  if (d[0] >= kStrongRed) return true;
  if (apart(d[0], d[1]) || apart(d[1], d[2])) return true;
  return side != Side::kSecondRight && apart(d[0], d[2]);
}

bool RedDominant(const BYTE* d, Side side) {
  if (d[0] >= kStrongRed) return true;
  if (side == Side::kVertical) return d[0] > d[1];
  return d[0] > d[1] && d[0] > d[2];
}

// A red pixel stays red only inside a red area: every pixel one and two
// steps away on the four sides is coloured and red-dominant.
bool InsideRedArea(const BYTE* src, uint64_t bpl, DWORD x, DWORD y) {
  struct Step {
    int dx, dy;
    Side side;
  };
  static const Step kSteps[] = {{-1, 0, Side::kHorizontal}, {-2, 0, Side::kHorizontal}, {1, 0, Side::kHorizontal},
                                {2, 0, Side::kSecondRight}, {0, -1, Side::kVertical},   {0, -2, Side::kVertical},
                                {0, 1, Side::kVertical},    {0, 2, Side::kVertical}};
  for (const Step& s : kSteps) {
    const BYTE* d = src + (y + s.dy) * bpl + (uint64_t{x} + s.dx) * 3;
    if (!Coloured(d, s.side) || !RedDominant(d, s.side)) return false;
  }
  return true;
}

}  // namespace

int RegistrationProcess(BYTE* Src, DWORD Line, DWORD Pixel, DWORD BytesPerLine) {
  const uint64_t size = uint64_t{Line} * BytesPerLine;
  BYTE* out = static_cast<BYTE*>(std::malloc(size ? size : 1));
  if (!out) return kImageOpsFailed;
  std::memcpy(out, Src, size);
  if (Line >= 2 * kMargin + 1 && Pixel >= 2 * kMargin + 1 && uint64_t{Pixel} * 3 <= BytesPerLine) {
    for (DWORD y = kMargin; y + kMargin < Line; ++y)
      for (DWORD x = kMargin; x + kMargin < Pixel; ++x) {
        const BYTE* c = Src + y * uint64_t{BytesPerLine} + uint64_t{x} * 3;
        const bool reddish = c[0] > c[1] + kFringe || c[0] > c[2] + kFringe;
        if (reddish && InsideRedArea(Src, BytesPerLine, x, y)) continue;
        const BYTE a = static_cast<BYTE>((c[0] + c[1] + c[2]) / 3);
        BYTE* o = out + y * uint64_t{BytesPerLine} + uint64_t{x} * 3;
        o[0] = o[1] = o[2] = a;
      }
  }
  std::memcpy(Src, out, size);
  std::free(out);
  return 0;
}
