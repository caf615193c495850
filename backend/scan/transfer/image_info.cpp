/*
 * Describes a page to the image library. InitialImageInfo takes the geometry from the scan
 * parameters of the interface in use, InitialNiData builds the library's record from that geometry
 * and the device's abilities, and UpdateImageInfo adjusts the geometry to an output mode and size.
 * g_bNewKsApi selects the parameter and ability records, so it must be settled before the first
 * two run.
 */
#include "scan/transfer/image_info.h"

#include <cstdio>
#include <cstring>

#include "backend_state.h"
#include "loading/lld_binding.h"

namespace {

// Image mode and samples per pixel of the image library for a pixel depth.
struct DepthMode {
  WORD bits;
  BYTE scan_mode, samples;
};
const DepthMode kDepthModes[] = {{24, NI_MODE_RGB24, 3}, {8, NI_MODE_GRAY, 1}, {1, NI_MODE_BW, 1}};

// The library's side numbering of a page.
BYTE ScanTypeOf(int source_mode) {
  switch (source_mode) {
    case KS_ADF: return 1;
    case KS_ADF_REAR: return 3;
    case KS_ADF_DUPLEX:
    case KS_MERGE_TWO_SIDES: return 2;
    default: return 0;
  }
}

// The flat interface gives widths at 300 dpi; the newer one in its base
// resolution. The field holds 16 bits.
constexpr uint64_t kFlatBase = 300;

// Scales a width from base to the scan resolution and caps it, as a plain cast would wrap: 2550 at
// base 300 gives 5100 at 600 dpi, while 20000 at 1200 dpi gives 80000 and is held at 65535. A base
// of 0 is taken as 300.
WORD MaxWidthAt(uint64_t resolution, uint64_t width, uint64_t base) {
  if (base == 0) base = kFlatBase;
  const uint64_t w = resolution * width / base;
  return static_cast<WORD>(w > 0xFFFF ? 0xFFFF : w);
}

// The weights add up to 1 and the sum is truncated: 200, 100, 50 gives 124.2, stored as 124.
BYTE GreyOf(BYTE r, BYTE g, BYTE b) { return static_cast<BYTE>(0.299 * r + 0.587 * g + 0.114 * b); }

void FillFlatBackground(const Kestova_Scanner* s, NIDATA_INIMAGE* in) {
  const SCANNERABILITYEX& a = s->ability_ex;
  DWORD width = a.FlatbedMaxWidth;
  if (s->source_mode != KS_NORMAL) {
    // Only 0 or a value with the lowest bit set gives 255; otherwise, as on the flatbed, the 0
    // from InitialNiData's clearing stays.
    if (a.bBackgroundColor == 0 || (a.bBackgroundColor & 1)) in->BackgroundColor = 255;
    width = a.ADFMaxWidth;
  }
  in->ScanTypeMaxWidth = MaxWidthAt(s->scanParam.XRes, width, kFlatBase);
}

void FillNewerBackground(const Kestova_Scanner* s, NIDATA_INIMAGE* in, WORD resolution) {
  const DEVICEABILITY_VER200& a = s->newAbility;
  if (s->source_mode == KS_NORMAL) {
    in->ScanTypeMaxWidth = MaxWidthAt(resolution, a.FlatbedMaxWidth, a.BaseRes);
    return;
  }
  // bFrontScan is read at this moment, so it must already name the side being described.
  in->BackgroundColor = s->bFrontScan ? GreyOf(a.FrontADFBackground_R, a.FrontADFBackground_G, a.FrontADFBackground_B)
                                      : GreyOf(a.RearADFBackground_R, a.RearADFBackground_G, a.RearADFBackground_B);
  in->ScanTypeMaxWidth = MaxWidthAt(resolution, a.ADFMaxWidth, a.BaseRes);
}

}  // namespace

void InitialImageInfo(Kestova_Scanner* s, Image_Info* info) {
  if (!info) return;
  if (g_bNewKsApi) {
    const SCANPARAMETER_VER200& p = s->newScanParam;
    info->Width = p.PixelNum;
    info->Height = p.LineNum;
    info->BytesPerLine = p.BytesPerLine;
    info->BitsPerPixel = p.BitsPerPixel;
    info->Resolution = p.XRes;
  } else {
    const SCANPARAMETER& p = s->scanParam;
    info->Width = p.PixelNum;
    info->Height = p.LineNum;
    // The line length is derived here from pixels and depth, in 64 bits before the division: 2552
    // pixels at 24 bits give 7656 bytes.
    info->BytesPerLine = static_cast<DWORD>(static_cast<uint64_t>(p.PixelNum) * p.BitsPerPixel / 8);
    info->BitsPerPixel = p.BitsPerPixel;
    info->Resolution = p.XRes;
  }
}

void InitialNiData(Kestova_Scanner* s, NIDATA* ni, const Image_Info* info) {
  std::memset(ni, 0, sizeof *ni);
  // The extra byte takes the terminator snprintf writes; only the field's own size is copied. The
  // masks below keep each id to four hex digits.
  char model[sizeof ni->Model + 1];
  std::snprintf(model, sizeof model, "%04X%04X", g_nPid & 0xFFFF, g_nVid & 0xFFFF);
  std::memcpy(ni->Model, model, sizeof ni->Model);

  NIDATA_INIMAGE& in = ni->InImage;
  in.ScanType = ScanTypeOf(s->source_mode);
  in.CurPages = static_cast<WORD>(s->page + 1);
  // A depth missing from the table leaves ScanMode and SamplePerPixel at 0.
  for (const DepthMode& m : kDepthModes) {
    if (m.bits != info->BitsPerPixel) continue;
    in.ScanMode = m.scan_mode;
    in.SamplePerPixel = m.samples;
  }
  in.Pixel = info->Width;
  in.Line = info->Height;
  in.BitsPerPixel = static_cast<BYTE>(info->BitsPerPixel);
  in.XRes = in.YRes = info->Resolution;
  in.BytesPerLine = info->BytesPerLine;
  if (g_bNewKsApi)
    FillNewerBackground(s, &in, info->Resolution);
  else
    FillFlatBackground(s, &in);
}

// A pixel or line count of 0 keeps the present value. The width is settled first because the line
// lengths below derive from it.
void UpdateImageInfo(int out_mode, DWORD bytes_per_line, DWORD pixels, DWORD lines, Image_Info* info) {
  if (pixels) info->Width = pixels;
  if (lines) info->Height = lines;
  switch (out_mode) {
    case 4:
      info->BitsPerPixel = 24;
      info->BytesPerLine = 3 * info->Width;
      break;
    case 2:
      info->BitsPerPixel = 8;
      info->BytesPerLine = info->Width;
      break;
    case 1:
      info->BitsPerPixel = 1;
      // Only this mode uses the given line length; with 0 the bits are packed, so 1001 pixels take
      // 126 bytes.
      info->BytesPerLine = bytes_per_line ? bytes_per_line : (info->Width + 7) / 8;
      break;
    default:
      break;
  }
}
