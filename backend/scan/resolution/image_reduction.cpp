#include "scan/resolution/image_reduction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "scan/resolution/resolution_change.h"

namespace {

constexpr int64_t kOne = 1000000;  // 1.0 in the weights' fixed point

// The reduction's work memory: one source line each for the current and the
// previous line, and the per-line weights with their cursor.
BYTE* g_pCurLineBuf = nullptr;
BYTE* g_pPreLineBuf = nullptr;
int64_t* g_pMultiPtr = nullptr;
int64_t* g_pCurPtr = nullptr;
DWORD yoffset = 0;
DWORD RealLine = 0;

void CloseReduction() {
  std::free(g_pCurLineBuf);
  std::free(g_pPreLineBuf);
  std::free(g_pMultiPtr);
  g_pCurLineBuf = g_pPreLineBuf = nullptr;
  g_pMultiPtr = g_pCurPtr = nullptr;
  yoffset = 0;
}

// Weight k says where destination lines fall between source lines k - 1
// and k: each time it reaches kOne a line is due, its excess weighs the
// previous line.
bool OpenReduction(const Image_Info& info, DWORD real_lines) {
  CloseReduction();
  const DWORD h = info.Height;
  g_pCurLineBuf = static_cast<BYTE*>(std::calloc(info.BytesPerLine ? info.BytesPerLine : 1, 1));
  g_pPreLineBuf = static_cast<BYTE*>(std::calloc(info.BytesPerLine ? info.BytesPerLine : 1, 1));
  g_pMultiPtr = static_cast<int64_t*>(std::calloc(size_t{h} + 10, sizeof(int64_t)));
  if (!g_pCurLineBuf || !g_pPreLineBuf || !g_pMultiPtr) {
    CloseReduction();
    return false;
  }
  RealLine = real_lines;
  const int64_t step = (int64_t{RealLine} - 1) * kOne / (int64_t{h} - 1);
  g_pMultiPtr[0] = kOne;
  for (DWORD k = 1; k + 1 < h; ++k) {
    const int64_t sum = g_pMultiPtr[k - 1] + step;
    g_pMultiPtr[k] = sum > kOne ? step + g_pMultiPtr[k - 1] % kOne : sum;
  }
  for (DWORD k = h < 3 ? 1 : h - 1; k < h + 10; ++k) g_pMultiPtr[k] = kOne;
  g_pCurPtr = g_pMultiPtr;
  return true;
}

// With 0 <= e <= kOne the blend (e p + (kOne - e) c) / kOne is never
// negative, and kOne c + e (p - c) over kOne rounded down is
// c + floor(e (p - c) / kOne): one table of the 511 differences a line
// instead of a product and a division a byte, the same bytes.
void BlendLineByDifference(BYTE* out, DWORD bytes, int64_t excess) {
  int table[511];
  for (int d = -255; d <= 255; ++d) {
    const int64_t product = excess * d;
    const int64_t q = product / kOne;
    table[d + 255] = static_cast<int>(q - (product % kOne != 0 && product < 0 ? 1 : 0));
  }
  for (DWORD b = 0; b < bytes; ++b) {
    const int cur = g_pCurLineBuf[b];
    out[b] = static_cast<BYTE>(cur + table[g_pPreLineBuf[b] - cur + 255]);
  }
}

void BlendLine(BYTE* out, DWORD bytes, int64_t excess) {
  if (excess >= 0 && excess <= kOne) return BlendLineByDifference(out, bytes, excess);
  for (DWORD b = 0; b < bytes; ++b)
    out[b] = static_cast<BYTE>((excess * g_pPreLineBuf[b] + (kOne - excess) * g_pCurLineBuf[b]) / kOne);
}

// Step through the source lines, producing at most RealLine lines at the
// source line length. Returns the count produced.
DWORD ReduceRows(const BYTE* src, BYTE* dst, const Image_Info& info) {
  const DWORD bpl = info.BytesPerLine;
  DWORD produced = 0;
  for (DWORD line = 0; line < info.Height && produced < RealLine; ++line, ++g_pCurPtr) {
    std::swap(g_pPreLineBuf, g_pCurLineBuf);
    std::memcpy(g_pCurLineBuf, src + uint64_t{line} * bpl, bpl);
    if (*g_pCurPtr < kOne) continue;
    *g_pCurPtr -= kOne;
    BYTE* out = dst + uint64_t{produced++} * bpl;
    if (info.BitsPerPixel == 1)
      std::memcpy(out, g_pCurLineBuf, bpl);
    else
      BlendLine(out, bpl, *g_pCurPtr);
  }
  return produced;
}

// Narrow grey (samples 1) or colour (samples 3) pixels of one line.
void ReduceColumns(const BYTE* in, BYTE* out, DWORD width, DWORD new_width, int samples) {
  const int64_t step = static_cast<int64_t>(static_cast<float>(new_width) * 1000000.0f / static_cast<float>(width));
  DWORD made = 0;
  for (int c = 0; c < samples && new_width; ++c) out[c] = in[c];
  made = new_width ? 1 : 0;
  int64_t acc = 0;
  for (DWORD x = 1; x < width && made < new_width; ++x) {
    acc += step;
    if (acc < kOne) continue;
    const int64_t e = acc - kOne;
    for (int c = 0; c < samples; ++c) {
      const BYTE prev = in[(x - 1) * samples + c], cur = in[x * samples + c];
      out[made * samples + c] = static_cast<BYTE>((e * prev + (kOne - e) * cur) / kOne);
    }
    acc = e;
    ++made;
  }
  // The single-precision step can fall a pixel short; the last source
  // pixel fills the line rather than leaving stale bytes.
  for (; made < new_width; ++made)
    for (int c = 0; c < samples; ++c) out[made * samples + c] = in[(width - 1) * samples + c];
}

void ReduceBits(const BYTE* in, BYTE* out, DWORD width, DWORD new_width) {
  std::memset(out, 0, (new_width + 7) / 8);
  for (DWORD i = 0; i < new_width; ++i) {
    const DWORD sx = static_cast<DWORD>(uint64_t{i} * width / new_width);
    if (in[sx / 8] & (0x80 >> (sx % 8))) out[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
  }
}

// Narrows every produced line in place; each line goes through the line
// buffer because the packed output overlaps the wider lines still unread.
void ReduceAllColumns(BYTE* dst, const Image_Info& info, DWORD lines, DWORD new_width) {
  const DWORD bpl = info.BytesPerLine;
  const DWORD new_bpl = ResizedBytesPerLine(new_width, info.BitsPerPixel);
  for (DWORD y = 0; y < lines; ++y) {
    std::memcpy(g_pCurLineBuf, dst + uint64_t{y} * bpl, bpl);
    BYTE* out = dst + uint64_t{y} * new_bpl;
    if (info.BitsPerPixel == 1)
      ReduceBits(g_pCurLineBuf, out, info.Width, new_width);
    else
      ReduceColumns(g_pCurLineBuf, out, info.Width, new_width, info.BitsPerPixel == 24 ? 3 : 1);
  }
}

}  // namespace

DWORD ReduceImage(const BYTE* src, BYTE* dst, const Image_Info& info, DWORD new_width, DWORD new_height) {
  // Every call carries a whole page: state left from an earlier page (of
  // another size) must never be taken for a continuation.
  if (new_height == 0 || info.Height < 2 || info.Width == 0 || !OpenReduction(info, new_height)) {
    CloseReduction();
    return 0;
  }
  DWORD produced = ReduceRows(src, dst, info);
  // Rounding of the weights can leave the page one line short: repeat the
  // last line so that the page has the height it announces.
  for (; produced < RealLine; ++produced)
    std::memcpy(dst + uint64_t{produced} * info.BytesPerLine, dst + uint64_t{produced - 1} * info.BytesPerLine,
                info.BytesPerLine);
  ReduceAllColumns(dst, info, produced, new_width);
  yoffset += produced;
  CloseReduction();
  return produced;
}
