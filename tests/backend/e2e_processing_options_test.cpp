// Processing options end to end that must each change the page: the grey
// document types, the sensitivity of automatic colour detection and the
// background setting of crop and deskew. Every case scans a sheet that
// shows the option and measures the scanimage output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

Pnm Scan(const std::string& dir, const std::string& device, const std::vector<std::string>& options,
         const std::string& name) {
  const std::string file = dir + "/" + name + ".pnm";
  std::vector<std::string> cmd = {"scanimage", "-o", file, "--format=pnm", "--source", "ADF Front"};
  cmd.insert(cmd.end(), options.begin(), options.end());
  const ProcessResult r = RunUnderEmulator(Devices(dir, {device}), cmd, {}, 300);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  Pnm p;
  std::string why;
  EXPECT_TRUE(ReadPnm(file, &p, &why)) << why << "\n" << r.output;
  return p;
}

uint8_t Level(const Pnm& p, int x, int y) { return p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3]; }

// Mean level of the rectangle [x0, x1) x [y0, y1).
double Mean(const Pnm& p, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += Level(p, x, y);
  return sum / double((x1 - x0) * (y1 - y0));
}

// The level that `share` of the middle line lies below.
int Percentile(const Pnm& p, double share) {
  std::vector<uint8_t> line;
  for (int x = 0; x < p.width; ++x) line.push_back(Level(p, x, p.height / 2));
  std::sort(line.begin(), line.end());
  return line[std::min(line.size() - 1, size_t(share * double(line.size())))];
}

double WhiteShare(const Pnm& p) {
  size_t white = 0;
  for (size_t i = 0; i < p.rgb.size(); i += 3) white += p.rgb[i] == 255;
  return double(white) / double(p.rgb.size() / 3);
}

class ProcessingOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeFolder();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

// "Document" whitens paper lighter than its threshold (230); "Normal" keeps
// it; "Photo" spreads a flat print over the whole range.
TEST_F(ProcessingOptions, GreyDocumentTypesEachChangeThePage) {
  // Paper of level 235 on a dark backing, so that the crop finds the sheet.
  const std::string note = "ZOD50,sheets=1,page=note,paper=EEEAE4,sheet=2000x2800,inquiry.103=1C:1C:1C";
  const std::vector<std::string> grey = {"--mode", "Gray", "--resolution", "100", "--gray_doc_type"};
  auto with = [&](const std::string& type) {
    std::vector<std::string> o = grey;
    o.push_back(type);
    return o;
  };
  const Pnm document = Scan(dir_, note, with("Document"), "document");
  const Pnm normal = Scan(dir_, note, with("Normal"), "normal");
  ASSERT_FALSE(document.rgb.empty());
  ASSERT_FALSE(normal.rgb.empty());
  EXPECT_GT(WhiteShare(document), 0.9);
  EXPECT_LT(WhiteShare(normal), 0.1);

  // A print whose levels run from 80 to 180 only, left to right.
  const int width = 2480, height = 1800;
  const std::string flat = dir_ + "/flat.ppm";
  {
    std::ofstream out(flat, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    std::string line;
    for (int x = 0; x < width; ++x) line.append(3, char(80 + x * 100 / width));
    for (int y = 0; y < height; ++y) out << line;
  }
  const std::string print = "ZOD50,sheets=1,front_image=" + flat;
  const Pnm photo = Scan(dir_, print, with("Photo"), "photo");
  const Pnm plain = Scan(dir_, print, with("Normal"), "plain");
  ASSERT_FALSE(photo.rgb.empty());
  ASSERT_FALSE(plain.rgb.empty());
  const int photo_spread = Percentile(photo, 0.9) - Percentile(photo, 0.05);
  const int plain_spread = Percentile(plain, 0.9) - Percentile(plain, 0.05);
  EXPECT_GT(photo_spread, plain_spread + 40) << photo_spread << " against " << plain_spread;
}

// A note with a muted blue stamp (channels up to 45 levels apart) on a
// sixtieth of the page: colour from the default sensitivity up, not at 1;
// the same note without the stamp is never colour.
TEST_F(ProcessingOptions, AutoColourSensitivityDecidesAPaleColourPage) {
  struct Row {
    const char* stamp;
    int sensitivity;
    bool processing;  // the options as they come, or crop and colour matching off
    char type;        // P6 colour, P4 black and white
  };
  const Row rows[] = {{",stamp=3C5069", 1, true, '4'},  {",stamp=3C5069", 37, true, '6'},
                      {",stamp=3C5069", 99, true, '6'}, {"", 99, true, '4'},
                      {",stamp=3C5069", 1, false, '4'}, {",stamp=3C5069", 99, false, '6'}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.stamp) + " " + std::to_string(row.sensitivity) + (row.processing ? "" : " off"));
    std::vector<std::string> options = {"--mode", "Auto Color Detection", "--resolution", "150",
                                        "--auto-color-front-sensitivity", std::to_string(row.sensitivity)};
    if (!row.processing) options.insert(options.end(), {"--autocropdeskew=no", "--color-match-type", "None"});
    const Pnm p = Scan(dir_, std::string("ZOD50,sheets=1,page=note") + row.stamp, options,
                       "auto" + std::to_string(row.sensitivity));
    EXPECT_EQ(p.type, row.type);
  }
}

// On a grey sheet turned by 3 degrees, with the top margin widened beyond
// the scanned area: that canvas is white or black as asked; "Automatic"
// also whitens a tenth of an inch along the sheet's edges.
TEST_F(ProcessingOptions, BackgroundSettingColoursTheCanvasAndTheEdges) {
  struct Row {
    const char* setting;
    double top, left;  // wanted means: canvas rows at the top, the band along the left edge
  };
  const Row rows[] = {{"White Background", 255, -1}, {"Black Background", 0, -1}, {"Automatic", 255, 255}};
  double unfilled_left = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting);
    const Pnm p = Scan(dir_, "ZOD50,sheets=1,page=note,paper=A0A0A0,sheet=2000x2800,skew=3",
                       {"--mode", "Gray", "--resolution", "150", "--bg-setting", row.setting,
                        "--crop-adjust-top=2.54"},
                       "bg");
    ASSERT_GT(p.height, 100);
    EXPECT_NEAR(Mean(p, p.width / 4, 0, 3 * p.width / 4, 4), row.top, 2);
    const double left = Mean(p, 0, p.height / 3, 5, 2 * p.height / 3);
    const double inside = Mean(p, p.width / 3, p.height / 3, p.width / 3 + 50, 2 * p.height / 3);
    if (row.left < 0) {
      EXPECT_NEAR(left, inside, 5) << "the paper reaches the edge";
      unfilled_left = left;
    } else {
      EXPECT_NEAR(left, row.left, 2);
      EXPECT_LT(unfilled_left, 240);
    }
  }
}

}  // namespace
