// A change detector, not a check of correctness: the bytes scanimage writes
// are held to digests recorded from this code itself (first from the output
// path before its copies and identity passes were cut), so that a change
// meant to keep the output as it is shows any byte it moves. A change meant
// to alter the output records the new digests here, after its own tests
// have shown the new bytes right. Every case scans one small window of the
// emulated ZOD50 and compares each page file's digest with the one recorded. Crop and deskew stay off
// in every case; colour matching is off unless a case names a mode, and the
// cases in grey only take the tone steps the backend makes itself.
// Black-and-white is left out: it goes through the image library, whose own
// work would change the bytes for reasons of its own.
//
// KS_PRINT_OUTPUT_DIGESTS=1 prints the table's digests of the code at hand.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_process.h"

namespace {

// The image types without device JPEG, so that the backend asks for raw data.
const char kRawOnly[] = ",inquiry.51=00:08:97";

struct DigestCase {
  const char* name;
  bool jpeg;
  const char* source;
  int dpi;
  std::vector<std::string> options;
  std::vector<const char*> digests;  // one a page, in page order
  const char* match = "None";        // colour matching
  const char* mode = "Color";
};

// Three different curves for the three channels.
const std::vector<std::string> kChannelCurves = {"--red-gamma-table=[0]0-[100]160-[255]255",
                                                 "--green-gamma-table=[0]40-[255]230",
                                                 "--blue-gamma-table=[0]0-[200]90-[255]255"};

std::vector<std::string> WithSmallReads(std::vector<std::string> options) {
  options.push_back("--buffer-size=1");
  return options;
}

const DigestCase kCases[] = {
    {"raw duplex", false, "ADF Duplex", 150, {}, {"ccaa8dba4989b452", "eadce43b913da17c"}},
    {"device JPEG duplex", true, "ADF Duplex", 150, {}, {"bfb8f924b5aee4e9", "74b52d7fcff601fd"}},
    {"raw, non-native resolution", false, "ADF Duplex", 200, {}, {"3b1c4baf1be056ac", "dbd737ef217b9eb3"}},
    {"raw, gamma table", false, "ADF Front", 300, {"--gamma-table=[0]0-[128]200-[255]255"}, {"fd7d660b3b9d34a0"}},
    {"raw, brightness and contrast", false, "ADF Duplex", 150, {"--brightness=30", "--contrast=-20"}, {"b6c5b03dd1207546", "b12bb5e30bdc470c"}},
    {"device JPEG, brightness and contrast", true, "ADF Front", 150, {"--brightness=-25", "--contrast=40"}, {"b2dd8288805964e3"}},
    {"device JPEG, mirror and invert", true, "ADF Front", 300, {"--mirror=yes", "--invert=yes"}, {"c068a392eb22dcba"}},
    {"raw rear, rotated", false, "ADF Back", 150, {"--rotate=90"}, {"91da96329421aaa0"}},
    {"raw, split", false, "ADF Duplex", 150, {"--split-image=Vertical"}, {"6f3a5798259ee817", "a22d84c1089ee296", "ba3732f6f2e64d4a", "a59cbe01c6c180e5"}},
    {"raw, sharpened", false, "ADF Front", 150, {"--filter-mode=Sharpen"}, {"bcb72f7277c7c187"}},
    {"device JPEG, blurred", true, "ADF Duplex", 150, {"--filter-mode=Blur"}, {"12854dc92342a628", "687a8457d6cde097"}},
    {"raw duplex, Document", false, "ADF Duplex", 150, {}, {"49b982208c79024b", "892456090fda8393"}, "Document"},
    {"device JPEG duplex, Document", true, "ADF Duplex", 150, {}, {"ea8ce28ba96d7e38", "604af7e184da8dc4"}, "Document"},
    {"raw duplex fanfold, Document", false, "ADF Duplex", 150, {"--flip-side-rotation=Fanfold"}, {"49b982208c79024b", "03622216baaad1d3"}, "Document"},
    {"raw, Document and gamma table", false, "ADF Front", 300, {"--gamma-table=[0]0-[128]200-[255]255"}, {"acc94ed28d2309a4"}, "Document"},
    {"raw, Document and channel curves", false, "ADF Duplex", 150, kChannelCurves, {"d8c3ab90f2745c88", "c5496cde52675212"}, "Document"},
    {"raw, channel curves", false, "ADF Front", 150, kChannelCurves, {"d1632c1eeeea9b62"}},
    // Reads of 1 KiB start at every place in a pixel; the bytes are those of
    // the reads of 32 KiB above.
    {"raw, channel curves, 1 KiB reads", false, "ADF Front", 150, WithSmallReads(kChannelCurves), {"d1632c1eeeea9b62"}},
    {"device JPEG, Document, brightness and contrast", true, "ADF Duplex", 150, {"--brightness=-25", "--contrast=40"}, {"bedf0de5e402fabe", "e80cd25f96b36778"}, "Document"},
    {"raw, Document and edge cleanup", false, "ADF Duplex", 150, {"--edge-cleanup=yes"}, {"17402aa80e9a2763", "bb745fec42a52353"}, "Document"},
    {"raw, Document, mirror, invert, split", false, "ADF Front", 150, {"--mirror=yes", "--invert=yes", "--split-image=Horizontal"}, {"7edf7de0d89ca97d", "b862db7401c91875"}, "Document"},
    {"raw duplex, Photo", false, "ADF Duplex", 150, {}, {"499e133aee35ddc6", "8aa4ae388a5402a4"}, "Photo"},
    {"device JPEG, Mix", true, "ADF Front", 150, {}, {"5e6d6a1678b41b5d"}, "Mix"},
    {"raw grey duplex", false, "ADF Duplex", 150, {}, {"62374431eb17106b", "12578bee48e1749d"}, "None", "Gray"},
    {"device JPEG grey, gamma table", true, "ADF Front", 300, {"--gamma-table=[0]0-[128]200-[255]255"}, {"76c32368c8cf2551"}, "None", "Gray"},
    {"device JPEG grey, gamma table, 1 KiB reads", true, "ADF Front", 300, {"--gamma-table=[0]0-[128]200-[255]255", "--buffer-size=1"}, {"76c32368c8cf2551"}, "None", "Gray"},
};

// FNV-1a, 64 bits, of a whole file.
std::string FileDigest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint64_t h = 14695981039346656037ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::vector<std::string> Pages(const std::string& dir) {
  std::vector<std::string> files;
  for (int i = 1;; ++i) {
    const std::string path = dir + "/p" + std::to_string(i) + ".pnm";
    if (!std::ifstream(path)) break;
    files.push_back(path);
  }
  return files;
}

class OutputChangeDetector : public ::testing::TestWithParam<DigestCase> {};

TEST_P(OutputChangeDetector, PagesKeepTheBytesRecordedFromThisCode) {
  const DigestCase& c = GetParam();
  char dir[] = "/tmp/ks_digest_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string home = std::string(dir) + "/home";
  mkdir(home.c_str(), 0700);
  std::vector<std::string> cmd = {"scanimage", "-d", "kestova_ds:netscan:3F10:0150", "--batch=" + std::string(dir) + "/p%d.pnm",
                                  "--format=pnm", "--mode", c.mode, "--source", c.source,
                                  "--resolution", std::to_string(c.dpi), "--autocropdeskew=no",
                                  "-l", "10", "-t", "10", "-x", "60", "-y", "50"};
  // Colour matching is an option of colour scans only.
  if (std::string(c.mode) == "Color") cmd.insert(cmd.end(), {"--color-match-type", c.match});
  cmd.insert(cmd.end(), c.options.begin(), c.options.end());
  const std::string device = std::string("ZOD50,sheets=1") + (c.jpeg ? "" : kRawOnly);
  const ProcessResult r = RunUnderEmulator({"--home", home, device, "--netlink"}, cmd, {}, 300);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> pages = Pages(dir);
  std::vector<std::string> got;
  for (const std::string& p : pages) got.push_back(FileDigest(p));
  if (std::getenv("KS_PRINT_OUTPUT_DIGESTS")) {
    std::printf("    {\"%s\": {", c.name);
    for (const std::string& d : got) std::printf("\"%s\", ", d.c_str());
    std::printf("}},\n");
  }
  const std::vector<std::string> want(c.digests.begin(), c.digests.end());
  EXPECT_EQ(got, want) << r.output;
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

std::string CaseName(const ::testing::TestParamInfo<DigestCase>& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(ColourWindows, OutputChangeDetector, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
