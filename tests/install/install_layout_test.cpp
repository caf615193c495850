// The install as the system's SANE sees it. The driver package's files,
// installed for the system's prefix under a staging root (DESTDIR), are
// checked against what the system's libsane itself reports: the folders it
// searches for backends and the dll.d folder it reads. A prefix install finds
// its own model table when no configuration folder is named for it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_process.h"

namespace fs = std::filesystem;

namespace {

// SANE's dll backend loads a backend named in its configuration from libsane-<name>.so.1, so this
// name has to agree with the dll.d entry checked below.
const char kBackendFile[] = "libsane-kestova_ds.so.1";

// A file that cannot be opened reads as an empty string, so tests that depend on the content check
// for that themselves.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Owns a fresh folder and removes it with all its content at the end. Copies are forbidden, since
// the first one destroyed would delete the folder under the other.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ks-install-XXXXXX";
    const char* made = mkdtemp(tmpl);
    path_ = made ? made : "";
  }
  ~TempDir() {
    // With an error code remove_all reports a failed removal without throwing, which a destructor
    // must not do. The path is empty if the folder was never made.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Empty parts are dropped: "/a::/b:" gives "/a" and "/b".
std::vector<std::string> Split(const std::string& list, char sep) {
  std::vector<std::string> parts;
  std::istringstream in(list);
  std::string part;
  while (std::getline(in, part, sep))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// Where the system's libsane looks, from its own debug log: a configuration
// folder of ours names one backend that does not exist (the trailing ':'
// keeps the system's folders after it), so libsane reports the folders it
// searches for that backend and each dll.d folder it tries.
struct SystemSaneView {
  std::vector<std::string> backend_dirs;
  std::vector<std::string> dlld_dirs;
  // Kept whole so that a failed check can show what libsane said.
  std::string log;
};

SystemSaneView AskSystemSane(const fs::path& probe_dir) {
  WriteText(probe_dir / "dll.conf", "ks_layout_probe\n");
  // The library variables are emptied so that scanimage loads the system's libsane and not one
  // named by the environment of the test run.
  const ProcessResult run = RunProcess(
      {KS_SCANIMAGE_PATH, "-L"},
      {"SANE_DEBUG_DLL=4", "SANE_CONFIG_DIR=" + probe_dir.string() + ":", "LD_LIBRARY_PATH=", "LD_PRELOAD="}, 120);
  SystemSaneView view;
  view.log = run.output;
  std::smatch m;
  const std::regex search("searching backend `ks_layout_probe' in `([^']*)'");
  // The captured text is one colon-separated list. Without a match the list stays empty, which
  // SetUp reports together with the log.
  if (std::regex_search(run.output, m, search)) view.backend_dirs = Split(m[1], ':');
  const std::regex dlld("attempting to open directory `([^']*)'");
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), dlld); it != std::sregex_iterator(); ++it) {
    const std::string dir = (*it)[1];
    // Only absolute folders outside the probe folder count: a relative one depends on the working
    // directory, and the probe's own is no place of the system's.
    if (dir.rfind('/', 0) == 0 && dir.rfind(probe_dir.string(), 0) != 0) view.dlld_dirs.push_back(dir);
  }
  return view;
}

// The vendor/product pairs of the model table, lower-case four-digit hex.
std::set<std::string> ModelTablePairs() {
  std::set<std::string> pairs;
  std::istringstream in(ReadText(KS_MODEL_TABLE));
  std::string line;
  // The closing \b refuses a longer number rather than taking its first four digits.
  const std::regex entry("^\"[^\"]+\"[ \t]+([0-9A-Fa-f]{1,4})[ \t]+([0-9A-Fa-f]{1,4})\\b");
  std::smatch m;
  while (std::getline(in, line)) {
    if (!std::regex_search(line, m, entry)) continue;
    char pair[16];
    // Both numbers are brought to the form the udev rules use: 4A9 and 12 become "04a9:0012".
    // Models that share a pair count once in the set.
    std::snprintf(pair, sizeof pair, "%04lx:%04lx", std::strtoul(m[1].str().c_str(), nullptr, 16),
                  std::strtoul(m[2].str().c_str(), nullptr, 16));
    pairs.insert(pair);
  }
  return pairs;
}

// The install and the probe run once for the whole suite, and the tests only read their results.
class StagedSystemInstall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage_ = new TempDir();
    probe_ = new TempDir();
    // With DESTDIR set, CMake puts the root before every absolute destination, so the files land
    // under the stage while their recorded paths stay those of the system.
    install_ = RunProcess({KS_CMAKE, "--install", KS_BUILD_DIR, "--prefix", KS_SYSTEM_PREFIX, "--component", "driver"},
                          {"DESTDIR=" + stage_->path().string()}, 240);
    sane_ = AskSystemSane(probe_->path());
  }
  static void TearDownTestSuite() {
    delete stage_;
    delete probe_;
  }
  void SetUp() override {
    // Checked before each test, so that a failed install shows its own output instead of a row of
    // missing files.
    ASSERT_EQ(install_.exit_code, 0) << install_.output;
    ASSERT_FALSE(sane_.backend_dirs.empty()) << sane_.log;
  }

  // The leading slash has to go: joining an absolute path would replace the stage and look at the
  // real system. "/usr/lib" becomes usr/lib under the stage.
  static fs::path Staged(const std::string& absolute) { return stage_->path() / fs::path(absolute).relative_path(); }
  // The first folder of the system's search path that holds the staged backend.
  static std::string BackendDir() {
    for (const std::string& dir : sane_.backend_dirs)
      if (fs::is_regular_file(Staged(dir) / kBackendFile)) return dir;
    return "";
  }
  // CMake writes this list to the build folder for the component installed, one path a line,
  // without the staging root.
  static std::vector<std::string> Manifest() {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(fs::path(KS_BUILD_DIR) / "install_manifest_driver.txt"));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

  static TempDir* stage_;
  static TempDir* probe_;
  static ProcessResult install_;
  static SystemSaneView sane_;
};

TempDir* StagedSystemInstall::stage_ = nullptr;
TempDir* StagedSystemInstall::probe_ = nullptr;
// The exit code starts at -1 so that an install that never ran does not pass for a success.
ProcessResult StagedSystemInstall::install_{-1, ""};
SystemSaneView StagedSystemInstall::sane_;

TEST_F(StagedSystemInstall, BackendLiesInAFolderTheSystemLibsaneSearches) {
  std::string searched;
  for (const std::string& dir : sane_.backend_dirs) searched += dir + " ";
  EXPECT_NE(BackendDir(), "") << "searched: " << searched << "\n" << install_.output;
}

TEST_F(StagedSystemInstall, DriversAndLibrariesLieInTheBackendsFolderBesideIt) {
  const std::string dir = BackendDir();
  ASSERT_NE(dir, "");
  for (const char* file : {"ZOD50_x64.so.1.0", "KG20_x64.so.1.0", "zizEvidero.so_x64_1.0_kestova_ds", "zudEREDI.so_x64"})
    EXPECT_TRUE(fs::is_regular_file(Staged(dir) / "kestova_ds" / file)) << file;
}

TEST_F(StagedSystemInstall, LibjpegTurboLinksTheSystemSonameAndIsInTheManifest) {
  const std::string dir = BackendDir();
  ASSERT_NE(dir, "");
  const fs::path link = Staged(dir) / "kestova_ds" / "libjpeg-turbo.so";
  ASSERT_TRUE(fs::is_symlink(link));
  const fs::path target = fs::read_symlink(link);
  // The link leads out of the stage to the running system's library, so its target is looked up as
  // it stands and not through Staged.
  EXPECT_TRUE(target.is_absolute()) << target;
  EXPECT_EQ(target.filename(), "libjpeg.so.62");
  EXPECT_TRUE(fs::exists(target)) << target << " missing on this system";
  const std::vector<std::string> manifest = Manifest();
  EXPECT_NE(std::find(manifest.begin(), manifest.end(), dir + "/kestova_ds/libjpeg-turbo.so"), manifest.end());
}

TEST_F(StagedSystemInstall, DllEntryAndModelTableLieWhereTheSystemLibsaneReads) {
  // If several folders hold the entry, the last one libsane tried is taken.
  std::string found;
  for (const std::string& dir : sane_.dlld_dirs)
    if (fs::is_regular_file(Staged(dir) / "kestova_ds")) found = dir;
  ASSERT_NE(found, "") << sane_.log.substr(0, 2000);
  EXPECT_EQ(ReadText(Staged(found) / "kestova_ds"), "kestova_ds\n");
  // The backend reads its model table from the folder that holds dll.d.
  const fs::path conf = Staged(fs::path(found).parent_path().string());
  EXPECT_EQ(ReadText(conf / "DeviceList_kestova_ds.conf"), ReadText(KS_MODEL_TABLE));
  EXPECT_TRUE(fs::is_regular_file(conf / "DriverInfo_kestova.conf"));
}

TEST_F(StagedSystemInstall, DriverPackageHoldsNoEmulatedScanner) {
  const std::vector<std::string> manifest = Manifest();
  // An empty list would let the loop below pass without checking a thing.
  ASSERT_FALSE(manifest.empty());
  for (const std::string& file : manifest) {
    EXPECT_EQ(file.find("kestova-scanner-sim"), std::string::npos) << file;
    EXPECT_EQ(file.find("/color/icc/"), std::string::npos) << file;
    // rfind from position 0 matches only at the start, so this asks whether the path begins with
    // the staging root.
    EXPECT_EQ(file.rfind(stage_->path().string(), 0), std::string::npos) << "staging root recorded: " << file;
  }
}

TEST_F(StagedSystemInstall, UdevRuleMarksEveryModelOfTheTable) {
  const std::string rules = ReadText(Staged(std::string(KS_SYSTEM_UDEV_DIR) + "/rules.d/60-libsane-kestova_ds.rules"));
  ASSERT_FALSE(rules.empty());
  const std::set<std::string> pairs = ModelTablePairs();
  // Guards the comparison at the end: if neither file could be parsed, two empty sets would be
  // equal.
  ASSERT_GE(pairs.size(), 2u);
  std::set<std::string> marked;
  std::istringstream in(rules);
  std::string line;
  // The whole line must match, with lower-case digits, because udev compares these attributes as
  // text and the kernel gives them in lower case.
  const std::regex rule("^ATTR\\{idVendor\\}==\"([0-9a-f]{4})\", ATTR\\{idProduct\\}==\"([0-9a-f]{4})\", "
                        "ENV\\{libsane_matched\\}=\"yes\", TAG\\+=\"uaccess\"$");
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, rule)) marked.insert(m[1].str() + ":" + m[2].str());
  // Equality works both ways: a model without a rule fails, and so does a rule for a device the
  // table lacks.
  EXPECT_EQ(marked, pairs);
}

TEST_F(StagedSystemInstall, ManualPageInSectionFiveRendersWithoutWarnings) {
  const fs::path page = Staged(std::string(KS_SYSTEM_PREFIX) + "/share/man/man5/sane-kestova_ds.5.gz");
  ASSERT_TRUE(fs::is_regular_file(page));
  // -z suppresses the page itself and -ww turns on all warnings, so any output at all is a
  // complaint. The exit code is that of groff, the last command in the pipe.
  const ProcessResult render =
      RunProcess({"sh", "-c", "zcat '" + page.string() + "' | groff -man -Tutf8 -ww -z 2>&1"}, {}, 60);
  EXPECT_EQ(render.exit_code, 0);
  EXPECT_EQ(render.output, "");
  // The -P options keep bold and underline marks out of the text, so that a heading stands as a
  // plain line of its own and can be found between two newlines.
  const ProcessResult text =
      RunProcess({"sh", "-c", "zcat '" + page.string() + "' | groff -man -Tascii -P-cbou 2>/dev/null"}, {}, 60);
  for (const char* section : {"NAME", "DESCRIPTION", "DEVICES", "OPTIONS", "FILES", "ENVIRONMENT", "SEE ALSO"})
    EXPECT_NE(text.output.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

// A prefix install is found by libsane through SANE_CONFIG_DIR naming only
// a dll.conf; the backend then finds its model table in the installation
// it belongs to.
TEST(PrefixInstall, BackendFindsTheModelTableOfItsOwnInstallation) {
  // The backend searches the fixed system folders before its own installation, so a table there
  // would hide what this test is about.
  for (const char* system_table : {"/etc/sane.d/DeviceList_kestova_ds.conf", "/usr/local/etc/sane.d/DeviceList_kestova_ds.conf"})
    if (fs::exists(system_table)) GTEST_SKIP() << system_table << " would answer first";
  TempDir conf;
  WriteText(conf.path() / "dll.conf", "kestova_ds\n");
  // SANE_CONFIG_DIR has no trailing colon here, unlike in the probe above, so libsane reads no
  // dll.conf but ours.
  const ProcessResult run =
      RunUnderEmulator({"ZOD50"}, {"scanimage", "-L"}, {"SANE_CONFIG_DIR=" + conf.path().string()});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // One emulated scanner must give exactly one device line.
  EXPECT_EQ(LinesWith(run.output, "device `kestova_ds:").size(), 1u) << run.output;
}

}  // namespace
