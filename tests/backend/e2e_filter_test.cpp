// The backend's own filters end to end: scanimage scans the emulated
// scanner's sheets through the installed backend. A filter keeps the
// page's size, and descreening takes a printed halftone's screen out of
// the page, measured by the screen's own frequency in the page, and keeps
// the page's tone, measured by the mean level of each area.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_single_scan.h"

namespace {

// The strength of a periodic pattern of `period` pixels along the rows:
// the magnitude of the green channel's Fourier component at that period
// over the middle half of each row, averaged over a band of rows in the
// page's middle, in levels.
double ScreenStrength(const Pnm& p, double period) {
  const int x0 = p.width / 4, n = p.width / 2, y0 = p.height / 2 - 50;
  if (n <= 0 || y0 < 0 || y0 + 100 > p.height) return -1;
  double total = 0;
  for (int y = y0; y < y0 + 100; ++y) {
    const uint8_t* row = &p.rgb[(size_t(y) * p.width + x0) * 3 + 1];
    double mean = 0;
    for (int i = 0; i < n; ++i) mean += row[3 * i];
    mean /= n;
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / period, v = row[3 * i] - mean;
      re += v * std::cos(a), im += v * std::sin(a);
    }
    total += std::hypot(re, im) / n;
  }
  return total / 100;
}

TEST(FilterEndToEnd, EveryFilterKeepsThePageSize) {
  struct Row {
    const char* device;
    std::vector<std::string> options;
  };
  const Row rows[] = {
      // As the options come: crop and deskew on, device JPEG.
      {"ZOD50,sheets=1", {"--mode", "Color", "--resolution", "150"}},
      {"ZOD50,sheets=1,skew=4", {"--mode", "Gray", "--resolution", "200"}},
      // Processing off: the whole window.
      {"ZOD50,sheets=1", {"--mode", "Color", "--resolution", "150", "--autocropdeskew=no"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.device);
    const Pnm none = Scan(row.device, row.options);
    ASSERT_GT(none.width, 0);
    for (const char* filter : {"Blur", "Sharpen"}) {
      SCOPED_TRACE(filter);
      const Pnm filtered = Scan(row.device, With(row.options, {"--filter-mode", filter}));
      EXPECT_EQ(filtered.width, none.width);
      EXPECT_EQ(filtered.height, none.height);
    }
  }
}

TEST(FilterEndToEnd, DescreenTakesAHalftoneScreenOutAndKeepsThePageSize) {
  // A 60-line screen repeats every 5 pixels at 300 dpi.
  constexpr double kPeriod = 300.0 / 60;
  struct Row {
    const char* device;
    std::vector<std::string> options;
  };
  const Row rows[] = {
      {"ZOD50,sheets=1,paper=FFFFFF,screen=60,sheet=2550x1200", {"--mode", "Gray", "--resolution", "300"}},
      {"ZOD50,sheets=1,paper=FFFFFF,screen=60,sheet=2400x1200", {"--mode", "Color", "--resolution", "300"}},
      {"ZOD50,sheets=1,paper=FFFFFF,screen=60,sheet=2550x1200",
       {"--mode", "Gray", "--resolution", "300", "--autocropdeskew=no", "-x", "215.9", "-y", "101.6"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.device << " " << row.options[1]);
    const Pnm plain = Scan(row.device, row.options);
    const Pnm descreened = Scan(row.device, With(row.options, {"--descreen=yes"}));
    ASSERT_GT(plain.width, 0);
    ASSERT_GT(descreened.width, 0);
    EXPECT_EQ(descreened.width, plain.width);
    EXPECT_EQ(descreened.height, plain.height);
    const double before = ScreenStrength(plain, kPeriod), after = ScreenStrength(descreened, kPeriod);
    ASSERT_GT(before, 20) << "the sheet shows its screen";
    EXPECT_LE(after * 2, before) << before << " -> " << after;
  }
}

// The mean level of each channel in each of the n x n equal areas of the
// page, area by area in rows, red, green and blue for each.
std::vector<double> AreaMeans(const Pnm& p, int n) {
  std::vector<double> means;
  for (int ay = 0; ay < n; ++ay)
    for (int ax = 0; ax < n; ++ax) {
      const int x0 = p.width * ax / n, x1 = p.width * (ax + 1) / n;
      const int y0 = p.height * ay / n, y1 = p.height * (ay + 1) / n;
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) sum += p.rgb[(size_t(y) * p.width + x) * 3 + c];
        means.push_back(sum / (double(x1 - x0) * (y1 - y0)));
      }
    }
  return means;
}

TEST(FilterEndToEnd, DescreenKeepsTheMeanLevelOfEachArea) {
  // The screen's dots cover half of the area inside a white margin of half
  // an inch, so the areas hold mid-tones, white and the edge between them.
  // A descreened page is scanned finer than asked (at 600 dpi, or 300 below
  // 300 dpi); the tone curve is not linear, so its mean on a halftone
  // depends on the pixels it sees. Area by area, the descreened page must
  // read as light or dark as the plain scan at the resolution the user
  // asked for. The screens of 53 and 67 lines do not repeat on the pixel
  // grid, so the plain scan's pixels see the dots at every phase, as on
  // paper; a 60-line screen at 300 dpi would put every pixel at the same
  // phase of its dot, a mean of its own.
  constexpr int kAreas = 4;
  constexpr double kMostLevels = 3;
  struct Row {
    const char* device;
    const char* mode;
    const char* resolution;
  };
  const Row rows[] = {
      {"ZOD50,sheets=1,paper=FFFFFF,screen=53,sheet=2550x1200", "Gray", "300"},
      {"ZOD50,sheets=1,paper=FFFFFF,screen=67,sheet=2400x1200", "Color", "300"},
      {"ZOD50,sheets=1,paper=FFFFFF,screen=53,sheet=2400x1200", "Color", "150"},
      {"ZOD50,sheets=1,paper=FFFFFF,screen=60,sheet=2550x1200", "Gray", "600"},
      {"ZOD50,sheets=1,paper=FFFFFF,screen=60,sheet=2400x1200", "Color", "600"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.mode << " " << row.resolution << " dpi");
    const Pnm plain = Scan(row.device, {"--mode", row.mode, "--resolution", row.resolution});
    const Pnm descreened = Scan(row.device, {"--mode", row.mode, "--resolution", row.resolution, "--descreen=yes"});
    ASSERT_GT(plain.width, 0);
    ASSERT_GT(descreened.width, 0);
    const std::vector<double> before = AreaMeans(plain, kAreas), after = AreaMeans(descreened, kAreas);
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_NEAR(after[i], before[i], kMostLevels) << "area " << i / 3 << " channel " << i % 3;
  }
}

}  // namespace
