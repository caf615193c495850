// The crop's results stay byte for byte what the crop gave before its
// document search was made cheaper: pages with skewed and unskewed sheets,
// dust and a sensor streak on the backing, a sheet over the page's edge,
// margins, several documents on the flatbed, every depth. The expected
// digests were recorded from the library before that change; those of
// turned sheets again after the turn's sampling was replaced (its own test
// holds it to a plain bilinear blend), with the old document search, so
// that they still stand for the search as it was.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"
#include "skewed_sheet.h"

namespace {

enum : BYTE { kBgKeep = 3 };

struct Case {
  const char* name;
  int bits;
  uint32_t width, height;
  BYTE backing;
  BYTE scan_type;  // 0 flatbed, 1 feeder
  std::vector<SheetPlacement> sheets;
  AdjCrop margins;
  BYTE bad_pixel_removal, multi_crop;
  std::vector<uint64_t> digests;  // one per image handed out
};

uint64_t Digest(const Result& r) {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(static_cast<uint64_t>(r.bits));
  mix(r.width);
  mix(r.height);
  const uint64_t bytes = r.Stride() * r.height;
  for (uint64_t i = 0; i < bytes; ++i) mix(r.data[i]);
  return h;
}

// Dust on the backing around the sheet (bright specks of 2 x 2 pixels) and
// a column of a dirty sensor element down the whole page.
void Soil(TestPage& page, BYTE backing) {
  const BYTE dust = backing < 128 ? 250 : 10;
  for (uint32_t i = 0; i < 12; ++i) {
    const uint32_t x = 7 + i * 53 % (page.width - 14), y = i % 2 ? 5 + i : page.height - 9 - i;
    page.FillRect(x, y, x + 2, y + 2, dust);
  }
  for (uint32_t y = 0; y < page.height; ++y) page.SetLevel(page.width / 3, y, dust);
}

std::vector<uint64_t> Crop(const Case& c) {
  TestPage page(c.bits, c.width, c.height, c.backing);
  page.ni.InImage.ScanType = c.scan_type;
  page.ni.InImage.BackgroundColor = c.backing;
  for (const SheetPlacement& s : c.sheets) PaintSheet(page, s, 235);
  Soil(page, c.backing);
  std::vector<uint64_t> digests;
  BYTE* out = nullptr;
  long status = -1;
  EXPECT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 1, 0, c.margins, c.bad_pixel_removal, c.multi_crop,
                          kBgKeep, &status),
            0);
  if (!out) return digests;
  digests.push_back(Digest(ResultOf(out, page.ni)));
  PV_FreeMemory(out);
  for (long further = status; further > 0; --further) {
    NIDATA ni = page.ni;
    BYTE* next = nullptr;
    long st = -1;
    EXPECT_EQ(PV_GetMultipleImage(&next, &ni, &st), 0);
    if (!next) break;
    digests.push_back(Digest(ResultOf(next, ni)));
    PV_FreeMemory(next);
  }
  return digests;
}

std::string Hex(const std::vector<uint64_t>& v) {
  std::string s;
  char buffer[24];
  for (uint64_t d : v) {
    std::snprintf(buffer, sizeof buffer, "0x%016" PRIx64 "ull, ", d);
    s += buffer;
  }
  return s;
}

TEST_F(ImagingProcessing, CropResultsKeepTheirBytes) {
  const AdjCrop none = {0, 0, 0, 0}, some = {6, -4, 12, 3};
  const Case cases[] = {
      {"colour skewed", 24, 640, 820, 30, 1, {{320, 410, 520, 700, 5.0}}, none, 0, 0, {0x0a4e67b8711ece4eull}},
      {"grey unskewed", 8, 640, 820, 30, 1, {{320, 410, 560, 760, 0.0}}, none, 0, 0, {0x4aebcfe27382f7c8ull}},
      {"colour unskewed with margins", 24, 640, 820, 40, 1, {{321, 409, 560, 760, 0.0}}, some, 0, 0, {0x28b9fd1391d68343ull}},
      {"grey over the edge", 8, 640, 820, 30, 1, {{260, 420, 560, 700, -8.0}}, none, 0, 0, {0x557c082f4948d36dull}},
      {"bw skewed", 1, 644, 820, 0, 1, {{322, 410, 500, 680, -3.0}}, none, 0, 0, {0xfdc81a2a1449f308ull}},
      {"grey streaks mended", 8, 640, 820, 200, 1, {{320, 410, 520, 700, 2.0}}, none, 1, 0, {0xac2723b4ba019a2eull}},
      {"colour streaks mended", 24, 640, 820, 30, 1, {{320, 410, 520, 700, 0.0}}, none, 1, 0, {0x973f2b8ed31f5a75ull}},
      {"colour skewed streaks mended", 24, 640, 820, 200, 1, {{320, 410, 520, 700, -4.0}}, some, 1, 0, {0x9535ba2483e9408cull}},
      {"flatbed three documents",
       24,
       900,
       800,
       200,
       0,
       {{220, 180, 300, 200, 4}, {650, 230, 260, 340, -9}, {400, 600, 420, 240, 12}},
       none,
       0,
       1,
       {0xfaf395e5c80e6328ull, 0x2a5c5a7ed4c63c53ull, 0x56ee3a787acc0686ull}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint64_t> got = Crop(c);
    EXPECT_EQ(got, c.digests) << "got " << Hex(got);
  }
}

}  // namespace
