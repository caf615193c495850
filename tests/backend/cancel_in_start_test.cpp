// sane_cancel arriving while sane_start runs (scanimage calls it from its
// SIGINT handler on the frontend's thread) only asks for the cancel; the
// job itself is ended by the interrupted call, not under it.
#include <gtest/gtest.h>
#include <sane/sane.h>

#include "loading/lld_binding.h"
#include "option_test_handle.h"
#include "scan/scan_state.h"

extern "C" void sane_kestova_ds_cancel(SANE_Handle handle);

namespace {
int g_stop_jobs = 0;
LONG CountStopJob(DWORD, DWORD*) {
  ++g_stop_jobs;
  return 0;
}

struct CancelFixture : ::testing::Test {
  void SetUp() override {
    g_bNewKsApi = 1;
    KSStopJob = CountStopJob;
    g_stop_jobs = 0;
    g_bCancelScan = 0;
    s = MakeTestHandle();
    s->start_scan_job = SANE_TRUE;
    s->scanning = SANE_TRUE;
  }
  void TearDown() override {
    g_nStartCallDepth = 0;
    g_bCancelScan = 0;
    KSStopJob = nullptr;
    FreeTestHandle(s);
  }
  Kestova_Scanner* s = nullptr;
};
}  // namespace

TEST_F(CancelFixture, InsideStartOnlyAsksForTheCancel) {
  g_nStartCallDepth = 1;
  sane_kestova_ds_cancel(s);
  EXPECT_EQ(g_bCancelScan.load(), 1);
  EXPECT_EQ(g_nCancelRequested.load(), 1);
  EXPECT_EQ(g_stop_jobs, 0);
  EXPECT_TRUE(s->start_scan_job);
  EXPECT_TRUE(s->scanning);
}

TEST_F(CancelFixture, OutsideStartEndsTheJob) {
  sane_kestova_ds_cancel(s);
  EXPECT_EQ(g_stop_jobs, 1);
  EXPECT_FALSE(s->start_scan_job);
  EXPECT_FALSE(s->scanning);
}
