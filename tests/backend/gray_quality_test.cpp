// GrayQuality of the stand-in image library, called as the backend does.
#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

// Checks the grey conversion by feeding small pages with known levels through PV_GrayQuality and
// reading single pixels back with ResultOf. The type decides what happens to the tones: document
// whitens from the threshold up, photo stretches, normal leaves them. With a null output pointer
// the library hands back a buffer that the test frees with PV_FreeMemory; with a buffer of the
// caller's, the result lands there and nothing is freed.
enum : BYTE { kDocument = 0, kPhoto = 1, kNormal = 2 };

TEST_F(ImagingProcessing, GrayQualityTurnsAColourPageIntoItsLuma) {
  TestPage page(24, 3, 2, 0);
  page.SetRgb(0, 0, 255, 0, 0);
  page.SetRgb(1, 0, 0, 255, 0);
  page.SetRgb(2, 0, 0, 0, 255);
  page.SetRgb(0, 1, 255, 255, 255);
  page.SetRgb(1, 1, 10, 20, 30);
  BYTE* out = nullptr;
  long status = 1;
  ASSERT_EQ(PV_GrayQuality(page.bytes.data(), &out, &page.ni, kNormal, 230, &status), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(status, 0);
  const Result r = ResultOf(out, page.ni);
  ASSERT_EQ(r.bits, 8);
  ASSERT_EQ(r.width, 3u);
  ASSERT_EQ(r.height, 2u);
  // The usual luma weights 0.299, 0.587 and 0.114, rounded to nearest: red gives 76.2, so 76, and
  // (10, 20, 30) gives 2.99 + 11.74 + 3.42 = 18.15, so 18. The sixth pixel was never set and stays
  // black.
  const BYTE want[6] = {76, 150, 29, 255, 18, 0};
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(r.Level(i % 3, i / 3), want[i]) << i;
  EXPECT_EQ(PV_FreeMemory(out), 0);
}

TEST_F(ImagingProcessing, GrayQualityDocumentWhitensThePaperOnly) {
  struct Row {
    BYTE type, threshold, level, want;
  };
  // The threshold belongs to the paper: at 230, level 229 stays and 230 becomes 255. The photo row
  // keeps 240 because a page of one level has no range to stretch.
  const Row rows[] = {
      {kDocument, 230, 229, 229}, {kDocument, 230, 230, 255}, {kDocument, 200, 210, 255},
      {kPhoto, 230, 240, 240},    {kNormal, 230, 240, 240},
      {kDocument, 0, 0, 0},  // threshold 0 is sent as 1, so level 0 stays
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.type) << " " << int(row.threshold) << " " << int(row.level));
    TestPage page(8, 4, 1, row.level);
    BYTE* out = nullptr;
    long status = 0;
    ASSERT_EQ(PV_GrayQuality(page.bytes.data(), &out, &page.ni, row.type, row.threshold, &status), 0);
    EXPECT_EQ(ResultOf(out, page.ni).Level(3, 0), row.want);
    PV_FreeMemory(out);
  }
}

// "Photo" spreads the page's levels over the whole range; "Normal" keeps them.
TEST_F(ImagingProcessing, GrayQualityPhotoStretchesTheTones) {
  for (BYTE type : {kPhoto, kNormal}) {
    SCOPED_TRACE(int(type));
    TestPage page(8, 100, 1, 150);
    // Half the pixels are 100 and half 150, so stretching must send the two levels to 0 and 255.
    // Columns 10 and 90 sample one half each.
    page.FillRect(0, 0, 50, 1, 100);
    BYTE* out = nullptr;
    long status = 0;
    ASSERT_EQ(PV_GrayQuality(page.bytes.data(), &out, &page.ni, type, 230, &status), 0);
    EXPECT_EQ(ResultOf(out, page.ni).Level(10, 0), type == kPhoto ? 0 : 100);
    EXPECT_EQ(ResultOf(out, page.ni).Level(90, 0), type == kPhoto ? 255 : 150);
    PV_FreeMemory(out);
  }
}

// The backend passes its working buffer as both input and output.
TEST_F(ImagingProcessing, GrayQualityWritesIntoTheCallersBufferOverItsInput) {
  TestPage page(24, 5, 3, 0, /*padding=*/7);
  // Levels run from 0 to 140, so each pixel differs from the others, and a wrong line step or
  // input overwritten before it was read would show.
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) page.SetLevel(x, y, static_cast<BYTE>(10 * (5 * y + x)));
  BYTE* out = page.bytes.data();
  long status = 0;
  ASSERT_EQ(PV_GrayQuality(page.bytes.data(), &out, &page.ni, kNormal, 230, &status), 0);
  EXPECT_EQ(out, page.bytes.data());
  const Result r = ResultOf(out, page.ni);
  ASSERT_EQ(r.width, 5u);
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(r.Level(i % 5, i / 5), 10 * i) << i;
}

TEST_F(ImagingProcessing, GrayQualityRefusesWhatItCannotRead) {
  struct Row {
    const char* name;
    int bits;
    void (*spoil)(NIDATA&);
  };
  // Eight colour pixels need 24 bytes, so 23 is one short. The last row claims about two billion
  // lines while the buffer holds two, so it must be refused before any pixel is read.
  const Row rows[] = {
      {"1-bit page", 1, [](NIDATA&) {}},
      {"JPEG data", 8, [](NIDATA& ni) { ni.InImage.ScanMode |= NI_SCANMODE_JPEG; }},
      {"32 bits", 24, [](NIDATA& ni) { ni.InImage.BitsPerPixel = 32; }},
      {"lines shorter than the width", 24, [](NIDATA& ni) { ni.InImage.BytesPerLine = 3 * 8 - 1; }},
      {"no lines", 8, [](NIDATA& ni) { ni.InImage.Line = 0; }},
      {"a page of several gigabytes", 8, [](NIDATA& ni) { ni.InImage.Line = 0x7FFFFFFF; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestPage page(row.bits, 8, 2, 100);
    row.spoil(page.ni);
    BYTE* out = nullptr;
    long status = 0;
    // Only the sign is checked, so the library may choose its error codes here.
    EXPECT_LT(PV_GrayQuality(page.bytes.data(), &out, &page.ni, kNormal, 230, &status), 0);
    EXPECT_LT(status, 0);
    EXPECT_EQ(out, nullptr);
  }
  TestPage page(8, 8, 2, 100);
  BYTE* out = nullptr;
  long status = 0;
  EXPECT_LT(PV_GrayQuality(nullptr, &out, &page.ni, kNormal, 230, &status), 0);
}

}  // namespace
