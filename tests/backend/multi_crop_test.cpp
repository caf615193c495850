// Flatbed multi-crop: every document on the glass its own upright image,
// the first from DeskewCrop, the others from GetMultipleImage.
#include <cmath>

#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"
#include "skewed_sheet.h"

namespace {

// Checks the flatbed multi-crop: PV_DeskewCrop returns the first document and reports in its
// status how many more are waiting, and PV_GetMultipleImage then hands these out one per call
// until it fails. The crop call has to come first, since it supplies the images fetched later. An
// empty glass, a single sheet and a feeder page must report nothing further.
enum : BYTE { kBgKeep = 3 };
const AdjCrop kNoMargins = {0, 0, 0, 0};

TEST_F(ImagingProcessing, MultiCropGivesEveryDocumentUpright) {
  for (int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    // Three documents on a light-grey lid, in reading order.
    TestPage page(bits, 900, 800, 200);
    page.ni.InImage.ScanType = 0;
    // Centre x, centre y, width, height and tilt in degrees. The results are compared by index, so
    // this order must be the order of delivery.
    const SheetPlacement docs[] = {{220, 180, 300, 200, 4}, {650, 230, 260, 340, -9}, {400, 600, 420, 240, 12}};
    for (const SheetPlacement& d : docs) PaintSheet(page, d, 250);
    BYTE* out = nullptr;
    long status = -1;
    ASSERT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 1, 0, kNoMargins, 0, 1, kBgKeep, &status), 0);
    // Three documents less the one already returned.
    ASSERT_EQ(status, 2) << "two further images";
    Result r = ResultOf(out, page.ni);
    EXPECT_NEAR(r.width, 300, 3);
    EXPECT_NEAR(r.height, 200, 2);
    EXPECT_NEAR(BarSlant(r), 0, 0.2);
    PV_FreeMemory(out);
    for (int i = 1; i < 3; ++i) {
      SCOPED_TRACE(i);
      // A fresh copy for each call, so that what is written for one image does not carry over to
      // the next.
      NIDATA ni = page.ni;
      BYTE* further = nullptr;
      ASSERT_EQ(PV_GetMultipleImage(&further, &ni, &status), 0);
      r = ResultOf(further, ni);
      EXPECT_EQ(r.bits, bits);
      // The tolerance grows with the side: about 4 for the side of 420.
      EXPECT_NEAR(r.width, docs[i].width, docs[i].width / 100);
      EXPECT_NEAR(r.height, docs[i].height, docs[i].height / 100);
      EXPECT_NEAR(BarSlant(r), 0, 0.2);
      PV_FreeMemory(further);
    }
    BYTE* none = nullptr;
    EXPECT_NE(PV_GetMultipleImage(&none, &page.ni, &status), 0);
    EXPECT_EQ(status, -1041);
    EXPECT_EQ(none, nullptr);
  }
}

TEST_F(ImagingProcessing, MultiCropOfOneDocumentOrOfNoneHasNoFurtherImages) {
  TestPage page(8, 300, 300, 200);
  page.ni.InImage.ScanType = 0;
  BYTE* out = nullptr;
  long status = -1;
  ASSERT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 1, 0, kNoMargins, 0, 1, kBgKeep, &status), 0);
  EXPECT_EQ(status, 0);
  // With no document found, the page comes back at its full width.
  EXPECT_EQ(ResultOf(out, page.ni).width, 300u);
  PV_FreeMemory(out);
  PaintSheet(page, {150, 150, 100, 120, 0}, 250);
  out = nullptr;
  ASSERT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 1, 0, kNoMargins, 0, 1, kBgKeep, &status), 0);
  EXPECT_EQ(status, 0);
  const Result r = ResultOf(out, page.ni);
  // An untilted sheet needs no rotation, so its size must be exact.
  EXPECT_EQ(r.width, 100u);
  EXPECT_EQ(r.height, 120u);
  PV_FreeMemory(out);
}

TEST_F(ImagingProcessing, MultiCropOnTheFeederCropsOneDocument) {
  // The multi-crop bit belongs to the flatbed: a feeder page is one sheet.
  TestPage page(8, 300, 300, 0);
  PaintSheet(page, {80, 80, 100, 100, 0}, 230);
  PaintSheet(page, {220, 220, 100, 100, 0}, 230);
  BYTE* out = nullptr;
  long status = -1;
  ASSERT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 1, 0, kNoMargins, 0, 1, kBgKeep, &status), 0);
  EXPECT_EQ(status, 0);
  PV_FreeMemory(out);
}

}  // namespace
