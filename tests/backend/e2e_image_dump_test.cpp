// Page images stay the user's: scanimage with its own HOME scans colour
// pages, which the emulated scanner sends as JPEG and the image library
// decodes. Copies of them land in HOME/PV_LOG only when the trusted log
// configuration asks for them; the log folder's existence, a debug level or
// a configuration another user could change never do.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../foundation/drvlog_lock.h"
#include "e2e_process.h"

namespace {

constexpr const char* kConfig = "/tmp/DrvLog/Debug.conf";

class ImageDumps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drvlog_lock::Take());
    locked_ = true;
    struct stat st;
    if (lstat("/tmp/DrvLog", &st) != 0) {
      ASSERT_EQ(mkdir("/tmp/DrvLog", 0755), 0);
      created_dir_ = true;
    }
    std::ifstream in(kConfig);
    had_config_ = bool(in);
    if (had_config_) {
      std::ostringstream text;
      text << in.rdbuf();
      saved_config_ = text.str();
    }
    char dir[] = "/tmp/ks_dump_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home_ = dir;
  }
  void TearDown() override {
    if (!home_.empty()) std::system(("rm -rf '" + home_ + "'").c_str());
    if (!locked_) return;
    unlink(kConfig);
    if (had_config_) std::ofstream(kConfig) << saved_config_;
    if (created_dir_) rmdir("/tmp/DrvLog");
    drvlog_lock::Release();
  }
  static void WriteConfig(const std::string& text, mode_t mode) {
    unlink(kConfig);
    std::ofstream(kConfig) << text;
    chmod(kConfig, mode);
  }
  // Two colour sheets from the feeder into HOME.
  ProcessResult Scan(const std::vector<std::string>& env) const {
    const std::vector<std::string> cmd = {"scanimage", "--batch=" + home_ + "/p%d.pnm", "--mode", "Color",
                                          "--source", "ADF Front", "--resolution", "100", "-x", "200", "-y",
                                          "280", "--format=pnm", "--autocropdeskew=no"};
    return RunUnderEmulator({"--home", home_, "ZOD50,sheets=2"}, cmd, env, 300);
  }
  // Files the image library wrote into HOME/PV_LOG; -1 without that folder.
  int DumpedFiles() const {
    DIR* d = opendir((home_ + "/PV_LOG").c_str());
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
  }
  int PagesSaved() const {
    int n = 0;
    for (int i = 1; i <= 4; ++i) n += access((home_ + "/p" + std::to_string(i) + ".pnm").c_str(), F_OK) == 0;
    return n;
  }

  std::string home_;

 private:
  bool locked_ = false, created_dir_ = false, had_config_ = false;
  std::string saved_config_;
};

TEST_F(ImageDumps, NeitherTheLogFolderNorADebugLevelDumpsPages) {
  unlink(kConfig);
  const ProcessResult r = Scan({"SANE_DEBUG_KESTOVA_DS=1"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(PagesSaved(), 2);
  EXPECT_EQ(DumpedFiles(), -1);

  WriteConfig("DebugLevel 3\n", 0644);
  const ProcessResult again = Scan({"SANE_DEBUG_KESTOVA_DS=5"});
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(DumpedFiles(), -1);
}

TEST_F(ImageDumps, AConfigurationOthersMayChangeDumpsNothing) {
  WriteConfig("ImageDump 1\n", 0664);
  const ProcessResult r = Scan({});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(PagesSaved(), 2);
  EXPECT_EQ(DumpedFiles(), -1);
  EXPECT_EQ(LinesWith(r.output, "kestova_ds: log off").size(), 1u) << r.output;
}

TEST_F(ImageDumps, TheTrustedConfigurationAsksForThem) {
  WriteConfig("ImageDump 0\nImageDump 1\n", 0644);
  const ProcessResult r = Scan({});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(PagesSaved(), 2);
  EXPECT_GE(DumpedFiles(), 2) << r.output;
}

}  // namespace
