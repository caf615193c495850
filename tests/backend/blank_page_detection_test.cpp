// BlankPageDetection of the stand-in image library: detail -1003 for a
// blank page, by the share of its writing or by the size of its content.
#include <random>

#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

constexpr long kBlank = -1003;
enum : BYTE { kByThreshold = 0, kByImageSize = 1 };

long Detect(TestPage& page, BYTE mode, BYTE threshold, DWORD size) {
  long status = 1;
  EXPECT_EQ(PV_BlankPageDetection(page.bytes.data(), &page.ni, mode, threshold, size, &status), 0);
  return status;
}

// Pages of 1200 x 1600 pixels at 300 dpi (about 100 x 135 mm) as a user
// feeds them: bare paper, paper with dust or punch holes, and pages with
// writing of every amount.
constexpr uint32_t kWidth = 1200, kHeight = 1600;

// A word of `letters` letters at (x, y): each a stem 30 pixels high and 4
// wide with a bar, the way print of about 8 points looks at 300 dpi.
void Word(TestPage& p, uint32_t x, uint32_t y, int letters) {
  for (int i = 0; i < letters; ++i, x += 18) {
    p.FillRect(x, y, x + 4, y + 30, 20);
    p.FillRect(x, y + 13, x + 12, y + 17, 20);
  }
}

void Specks(TestPage& p) {
  std::mt19937 place(11);
  for (int i = 0; i < 400; ++i) {
    const uint32_t x = 60 + place() % (kWidth - 120), y = 80 + place() % (kHeight - 160);
    p.FillRect(x, y, x + 1 + place() % 2, y + 1 + place() % 2, 0);
  }
}

// Three holes of 6 mm, 12 mm from the left edge, showing a black backing.
void Holes(TestPage& p) {
  const int r = 36;
  for (uint32_t cy : {kHeight / 4, kHeight / 2, 3 * kHeight / 4})
    for (int dy = -r; dy < r; ++dy)
      for (int dx = -r; dx < r; ++dx)
        if (dx * dx + dy * dy < r * r) p.SetLevel(uint32_t(140 + dx), uint32_t(int(cy) + dy), 0);
}

TEST_F(ImagingProcessing, BlankPageKeepsWritingAndDropsPaperDustAndHoles) {
  struct Row {
    const char* name;
    int bits;
    void (*mark)(TestPage&);
    bool blank_at[4];  // thresholds 0, 25, 50 (the default), 100
    // Reference 0.5 KB and the default 3 KB, under which a lone word falls.
    bool blank_by_size[2];
  };
  const BYTE thresholds[] = {0, 25, 50, 100};
  const Row rows[] = {
      {"white grey", 8, [](TestPage&) {}, {true, true, true, true}, {true, true}},
      {"white colour", 24, [](TestPage&) {}, {true, true, true, true}, {true, true}},
      {"white, 1 bit", 1, [](TestPage&) {}, {true, true, true, true}, {true, true}},
      {"tinted noisy colour paper", 24,
       [](TestPage& p) {
         std::mt19937 noise(5);
         for (uint32_t y = 0; y < kHeight; ++y)
           for (uint32_t x = 0; x < kWidth; ++x) {
             const BYTE n = BYTE(noise() % 41);
             p.SetRgb(x, y, BYTE(200 + n / 2), BYTE(190 + n / 2), BYTE(150 + n / 2));
           }
       },
       {true, true, true, true}, {true, true}},
      {"specks", 8, Specks, {false, true, true, true}, {true, true}},
      {"punch holes", 8, Holes, {true, true, true, true}, {true, true}},
      {"punch holes, 1 bit", 1, Holes, {true, true, true, true}, {true, true}},
      {"one word", 8, [](TestPage& p) { Word(p, 500, 700, 4); }, {false, false, false, true}, {false, true}},
      {"one word, colour", 24, [](TestPage& p) { Word(p, 500, 700, 4); }, {false, false, false, true}, {false, true}},
      {"one line with specks and holes", 8,
       [](TestPage& p) {
         Specks(p), Holes(p);
         for (uint32_t x = 200; x < 1000; x += 100) Word(p, x, 300, 4);
       },
       {false, false, false, true}, {false, false}},
      {"a full page", 8,
       [](TestPage& p) {
         for (uint32_t y = 200; y < 1400; y += 50)
           for (uint32_t x = 200; x < 1000; x += 100) Word(p, x, y, 4);
       },
       {false, false, false, false}, {false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestPage page(row.bits, kWidth, kHeight, 255);
    row.mark(page);
    for (size_t t = 0; t < 4; ++t) {
      SCOPED_TRACE(int(thresholds[t]));
      EXPECT_EQ(Detect(page, kByThreshold, thresholds[t], 0) == kBlank, row.blank_at[t]);
    }
    EXPECT_EQ(Detect(page, kByImageSize, 50, 512) == kBlank, row.blank_by_size[0]) << "by image size, 0.5 KB";
    EXPECT_EQ(Detect(page, kByImageSize, 50, 3072) == kBlank, row.blank_by_size[1]) << "by image size, 3 KB";
  }
}

TEST_F(ImagingProcessing, BlankPageThresholdAboveTheDefaultDropsSparseWriting) {
  // One line of eight words covers about 0.1 % of the page: kept up to 50,
  // dropped once the threshold allows more than that, kept again below it.
  TestPage page(8, kWidth, kHeight, 255);
  for (uint32_t x = 200; x < 1000; x += 100) Word(page, x, 300, 4);
  uint64_t ink = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) ink += page.bytes[y * page.stride + x] < 128;
  const double hundredths = ink * 10000.0 / ((kWidth - 120) * (kHeight - 160));
  EXPECT_EQ(Detect(page, kByThreshold, BYTE(50 + hundredths - 1), 0), 0) << hundredths;
  EXPECT_EQ(Detect(page, kByThreshold, BYTE(50 + hundredths + 1), 0), kBlank) << hundredths;
}

TEST_F(ImagingProcessing, BlankPageByTheShareOfDarkPixels) {
  struct Row {
    const char* name;
    int bits;
    void (*mark)(TestPage&);
    BYTE threshold;
    long want;
  };
  // 200 x 100 pixels; the measured inside is 180 x 90 = 16200 pixels.
  const Row rows[] = {
      {"a line of text", 8, [](TestPage& p) { p.FillRect(20, 40, 180, 45, 20); }, 50, 0},
      {"a line of text, 1 bit", 1, [](TestPage& p) { p.FillRect(20, 40, 180, 45, 0); }, 50, 0},
      {"threshold 0 and one dark pixel", 8, [](TestPage& p) { p.SetLevel(100, 50, 0); }, 0, 0},
      {"threshold 0 and no dark pixel", 8, [](TestPage&) {}, 0, kBlank},
      {"dark edges around the sheet", 8,
       [](TestPage& p) {
         p.FillRect(0, 0, 200, 4, 0);
         p.FillRect(0, 96, 200, 100, 0);
         p.FillRect(0, 0, 9, 100, 0);
       },
       50, kBlank},
      {"light grey paper", 24, [](TestPage& p) { p.FillRectRgb(0, 0, 200, 100, 200, 190, 150); }, 50, kBlank},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestPage page(row.bits, 200, 100, 255);
    row.mark(page);
    EXPECT_EQ(Detect(page, kByThreshold, row.threshold, 0), row.want);
  }
}

TEST_F(ImagingProcessing, BlankPageByTheSizeOfItsContent) {
  TestPage white(8, 256, 256, 255);
  TestPage busy(8, 256, 256, 255);
  TestPage tinted(24, 256, 256, 255);
  std::mt19937 noise(7);
  for (uint32_t y = 0; y < busy.height; ++y)
    for (uint32_t x = 0; x < busy.width; ++x) {
      busy.SetLevel(x, y, static_cast<BYTE>(noise()));
      const BYTE n = static_cast<BYTE>(noise() % 21);
      tinted.FillRectRgb(x, y, x + 1, y + 1, 190 + n, 180 + n, 140 + n);
    }
  // Noise all over takes far more than 3 KB; bare paper, white or tinted
  // and grainy, nothing at all, below even the smallest reference.
  EXPECT_EQ(Detect(busy, kByImageSize, 0, 3072), 0);
  EXPECT_EQ(Detect(white, kByImageSize, 0, 103), kBlank);
  EXPECT_EQ(Detect(tinted, kByImageSize, 0, 103), kBlank);
  TestPage white_bw(1, 256, 256, 255);
  EXPECT_EQ(Detect(white_bw, kByImageSize, 0, 103), kBlank);
  // The measure is made at 300 dpi; a page that claims 1 dpi is taken as
  // 37, not blown up three hundred times.
  busy.ni.InImage.XRes = busy.ni.InImage.YRes = 1;
  EXPECT_EQ(Detect(busy, kByImageSize, 0, 3072), 0);
}

TEST_F(ImagingProcessing, BlankPageDetectionRefusesAPageItCannotRead) {
  TestPage page(8, 16, 16, 255);
  page.ni.InImage.BytesPerLine = 15;
  long status = 0;
  EXPECT_LT(PV_BlankPageDetection(page.bytes.data(), &page.ni, kByThreshold, 50, 0, &status), 0);
  EXPECT_NE(status, kBlank);
}

}  // namespace
