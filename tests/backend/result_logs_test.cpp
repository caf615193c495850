// The per-user result logs: which a job empties, the lines appended and
// their order, and the safe handling of the home folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "option_test_handle.h"
#include "options/option_helpers.h"
#include "scan/end/result_logs.h"
#include "temp_home.h"

namespace {

// Runs the result-log functions against a temporary home folder and compares whole file contents
// afterwards. Options and counters are set on the scanner handle first, then a job's start
// (EmptyResultLogs), its events (AppendResultLog) or its end (AppendJobTotalsToResultLogs) is
// played, and the logs are read back by name. An absent file reads as "<missing>" and an emptied
// one as "", so the tests can tell a log left uncreated from one created without lines.
const char kMultiFeed[] = "MultiFeed_kestova_ds.log";
const char kPatchCode[] = "PatchCode_kestova_ds.log";
const char kBlankPage[] = "BlankPage_kestova_ds.log";
const char kAdditional[] = "Additional_Scan_Result.log";

class ResultLogs : public ::testing::Test {
 protected:
  void SetUp() override { s_ = MakeTestHandle(); }
  void TearDown() override { FreeTestHandle(s_); }
  // Gives every log old content, so that one left alone ("old\n") differs from one emptied ("").
  void FillAll() {
    for (const char* name : {kMultiFeed, kPatchCode, kBlankPage, kAdditional}) home_.Write(name, "old\n");
  }
  // Built before SetUp and destroyed after TearDown, so the folder outlives the handle.
  TempHome home_;
  Kestova_Scanner* s_ = nullptr;
};

// The blank page and additional logs have no field here, since every row expects them emptied.
struct EmptyingCase {
  const char* ultrasonic;
  const char* additional_length;
  int patch_code;
  bool multifeed_emptied;
  bool patch_emptied;
};

class EmptyingRules : public ResultLogs, public ::testing::WithParamInterface<EmptyingCase> {};

TEST_P(EmptyingRules, EmptiesTheLogsOfTheJobsDetections) {
  const EmptyingCase& c = GetParam();
  FillAll();
  SetStringValue(s_, OPT_ULTRASONIC, c.ultrasonic);
  SetStringValue(s_, OPT_ADDITIONAL_LENGTH_DETECTION, c.additional_length);
  s_->val[OPT_PATCH_CODE_DETECTION].w = c.patch_code;
  EmptyResultLogs(s_);
  EXPECT_EQ(home_.Read(kMultiFeed), c.multifeed_emptied ? "" : "old\n");
  EXPECT_EQ(home_.Read(kPatchCode), c.patch_emptied ? "" : "old\n");
  EXPECT_EQ(home_.Read(kBlankPage), "");
  EXPECT_EQ(home_.Read(kAdditional), "");
}

// Rows two and three switch on one multi-feed source each: either alone must empty that log while
// the patch code log keeps "old\n".
INSTANTIATE_TEST_SUITE_P(Detections, EmptyingRules,
                         ::testing::Values(EmptyingCase{"Disable", "Disable", 0, false, false},
                                           EmptyingCase{"Enable", "Disable", 0, true, false},
                                           EmptyingCase{"Disable", "Enable", 0, true, false},
                                           EmptyingCase{"Disable", "Disable", 1, false, true},
                                           EmptyingCase{"Enable", "Enable", 1, true, true}));

TEST_F(ResultLogs, EmptyingCreatesMissingLogsPrivately) {
  EmptyResultLogs(s_);
  EXPECT_EQ(home_.Read(kBlankPage), "");
  EXPECT_EQ(home_.Read(kMultiFeed), "<missing>");
  struct stat st {};
  // The exact mode matters: any group or other permission bit fails the test. The mask drops the
  // file type bits from st_mode.
  ASSERT_EQ(stat(home_.Path(kAdditional).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ResultLogs, LinesAreAppendedInOrder) {
  home_.Write(kMultiFeed, "old\n");
  AppendResultLog(KS_LOG_MULTIFEED, "Multi-Feed Page Number: %d\n", 3);
  AppendResultLog(KS_LOG_MULTIFEED, "Multi-Feed Page Number: %d\n", 5);
  AppendResultLog(KS_LOG_ADDITIONAL, "%s : %d\n", "MultiFeedPageNumber", 3);
  EXPECT_EQ(home_.Read(kMultiFeed), "old\nMulti-Feed Page Number: 3\nMulti-Feed Page Number: 5\n");
  // Nothing created this log beforehand, so appending must create it.
  EXPECT_EQ(home_.Read(kAdditional), "MultiFeedPageNumber : 3\n");
}

TEST_F(ResultLogs, JobWithoutEventsWritesOnlyThePageCount) {
  EmptyResultLogs(s_);
  s_->job_scan_page = 10;
  AppendJobTotalsToResultLogs(s_);
  EXPECT_EQ(home_.Read(kBlankPage), "JobScanPages: 10\n");
  EXPECT_EQ(home_.Read(kAdditional), "JobScanPages : 10\n");
  EXPECT_EQ(home_.Read(kMultiFeed), "<missing>");
  EXPECT_EQ(home_.Read(kPatchCode), "<missing>");
}

TEST_F(ResultLogs, JobTotalsInTheirOrderWithThePageCountLast) {
  // The counts all differ, so a counter written under another's label shows up.
  s_->dwMultiFeedCount = 1;
  s_->dwPatchCodeCount = 2;
  s_->dwBlankPageCount = 3;
  s_->job_scan_page = 7;
  home_.Write(kBlankPage, "Blank Page Number: [ 4 ]\n");
  AppendJobTotalsToResultLogs(s_);
  EXPECT_EQ(home_.Read(kMultiFeed), "Multi-Feed Count: 1\n");
  EXPECT_EQ(home_.Read(kPatchCode), "Patch code Count: 2\n");
  EXPECT_EQ(home_.Read(kBlankPage), "Blank Page Number: [ 4 ]\nBlankPageCount: 3\nJobScanPages: 7\n");
  EXPECT_EQ(home_.Read(kAdditional),
            "MultiFeedTotalCount : 1\nPatchCodeTotalCount : 2\nBlankPageTotalCount : 3\nJobScanPages : 7\n");
}

TEST_F(ResultLogs, OnlyNonZeroCountsAreWritten) {
  s_->dwPatchCodeCount = 1;
  s_->job_scan_page = 2;
  AppendJobTotalsToResultLogs(s_);
  EXPECT_EQ(home_.Read(kMultiFeed), "<missing>");
  // The page count goes to this log even when no blank page was counted.
  EXPECT_EQ(home_.Read(kBlankPage), "JobScanPages: 2\n");
  EXPECT_EQ(home_.Read(kAdditional), "PatchCodeTotalCount : 1\nJobScanPages : 2\n");
}

// A link planted at a log's name is not followed: its target stays as it was.
TEST_F(ResultLogs, ALinkAtTheLogNameIsNotFollowed) {
  home_.Write("target", "keep\n");
  ASSERT_EQ(symlink(home_.Path("target").c_str(), home_.Path(kBlankPage).c_str()), 0);
  // Appending would lengthen the link's target and emptying would truncate it, so the one read
  // below covers both calls.
  AppendResultLog(KS_LOG_BLANKPAGE, "Blank Page Number: [ %d ]\n", 1);
  EmptyResultLogs(s_);
  EXPECT_EQ(home_.Read("target"), "keep\n");
  EXPECT_EQ(home_.Read(kAdditional), "");  // the other logs still work
}

// A home whose log path would not fit is skipped, never written at a cut path.
TEST_F(ResultLogs, ALogPathThatDoesNotFitIsSkipped) {
  // The folder path is 111 characters whatever the temporary folder's length: 20 gives 20 + 1 +
  // 90. The additional log's name brings it to 138. A temporary path over 110 characters would
  // make the unsigned subtraction wrap.
  const std::string deep = home_.dir() + "/" + std::string(110 - home_.dir().size(), 'd');
  ASSERT_TRUE(std::filesystem::create_directory(deep));
  setenv("HOME", deep.c_str(), 1);
  EmptyResultLogs(s_);
  AppendResultLog(KS_LOG_ADDITIONAL, "%s : %d\n", "JobScanPages", 1);
  // A path cut within the file name would still leave an entry in this folder.
  EXPECT_TRUE(std::filesystem::is_empty(deep));
}

TEST_F(ResultLogs, NoHomeSkipsTheLogs) {
  unsetenv("HOME");
  EmptyResultLogs(s_);
  AppendResultLog(KS_LOG_BLANKPAGE, "JobScanPages: %d\n", 1);
  EXPECT_TRUE(std::filesystem::is_empty(home_.dir()));
}

}  // namespace
