// sane_cancel may come from the frontend's signal handler (scanimage's
// SIGINT) or another thread while one of its calls runs: the call itself
// only asks for the cancel. Without the cancel thread of an open handle
// the job's end and the counters' refresh happen at the next entry point,
// once per cancel; a cancel that met no call is no cancel of the next one.
#include <gtest/gtest.h>
#include <sane/sane.h>

#include "frontend/deferred_cancel.h"
#include "loading/lld_binding.h"
#include "option_test_handle.h"
#include "scan/worker/scan_state.h"

extern "C" {
void sane_kestova_ds_cancel(SANE_Handle handle);
SANE_Status sane_kestova_ds_get_parameters(SANE_Handle handle, SANE_Parameters* params);
SANE_Status sane_kestova_ds_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length, SANE_Int* length);
SANE_Status sane_kestova_ds_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                                           SANE_Int* info);
}

namespace {
int g_stop_jobs = 0;
int g_nvm_reads = 0;
NVMDATA_VER200 g_record;

LONG CountStopJob(DWORD, DWORD*) {
  ++g_stop_jobs;
  return 0;
}
LONG CountNvmRead(DWORD, DWORD*, void** record, DWORD) {
  ++g_nvm_reads;
  *record = &g_record;
  return 0;
}
LONG NoFree(DWORD, void*) { return 0; }

struct CancelFixture : ::testing::Test {
  void SetUp() override {
    g_bNewKsApi = 1;
    KSStopJob = CountStopJob;
    KSReadNVMData = CountNvmRead;
    KSMemFree = NoFree;
    g_stop_jobs = g_nvm_reads = 0;
    g_record = NVMDATA_VER200{};
    g_record.Version = 200;
    g_record.RollerCount = 4321;
    g_bCancelScan = 0;
    s = MakeTestHandle();
    s->start_scan_job = SANE_TRUE;
    s->scanning = SANE_TRUE;
    s->window_remain_size = 100;
  }
  void TearDown() override {
    // Whatever a test left asked for is taken here, with the handle.
    sane_kestova_ds_get_parameters(s, nullptr);
    g_bCancelScan = 0;
    ForgetCancels();
    KSStopJob = nullptr;
    KSReadNVMData = nullptr;
    KSMemFree = nullptr;
    FreeTestHandle(s);
  }
  Kestova_Scanner* s = nullptr;
};
}  // namespace

TEST_F(CancelFixture, TheCallOnlyAsksForTheCancel) {
  sane_kestova_ds_cancel(s);
  EXPECT_EQ(g_bCancelScan.load(), 1);
  EXPECT_FALSE(CancelOwed());
  EXPECT_EQ(g_stop_jobs, 0);
  EXPECT_EQ(g_nvm_reads, 0);
  EXPECT_TRUE(s->start_scan_job);
  EXPECT_TRUE(s->scanning);
}

// Each entry point the frontend calls next ends the job first, once.
TEST_F(CancelFixture, TheNextEntryPointEndsTheJobAndShowsTheCounters) {
  sane_kestova_ds_cancel(s);
  sane_kestova_ds_cancel(s);  // a second signal before the rest ran
  SANE_Byte byte = 0;
  SANE_Int n = 0;
  EXPECT_EQ(sane_kestova_ds_read(s, &byte, 1, &n), SANE_STATUS_CANCELLED);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(g_stop_jobs, 1);
  EXPECT_EQ(g_nvm_reads, 1);
  EXPECT_FALSE(s->start_scan_job);
  EXPECT_FALSE(s->scanning);
  EXPECT_EQ(s->val[OPT_ROLLER_COUNT].w, 4321);
  SANE_Parameters p;
  sane_kestova_ds_get_parameters(s, &p);
  EXPECT_EQ(g_nvm_reads, 1);
}

TEST_F(CancelFixture, AnOptionCallAfterTheCancelSeesTheNewCounters) {
  sane_kestova_ds_cancel(s);
  SANE_Int count = 0;
  EXPECT_EQ(sane_kestova_ds_control_option(s, 0, SANE_ACTION_GET_VALUE, &count, nullptr), SANE_STATUS_GOOD);
  EXPECT_EQ(g_stop_jobs, 1);
  EXPECT_EQ(s->val[OPT_ROLLER_COUNT].w, 4321);
}

// A cancel counts for the call it meets only once that call is marked: one
// before it is finished by the call as an earlier cancel, one after it
// ends the call itself.
TEST_F(CancelFixture, ACancelBelongsToTheCallItMeets) {
  sane_kestova_ds_cancel(s);  // between two calls
  const uint64_t before = BeginCall(EntryCall::kStart);
  EXPECT_EQ(before, CancelsAsked());
  EXPECT_FALSE(CancelOwed());
  sane_kestova_ds_cancel(s);  // during the call
  EXPECT_TRUE(CancelOwed());
  EXPECT_EQ(CancelsAsked(), before + 1);
  EndCall(true);
  EXPECT_FALSE(CancelOwed());
  EXPECT_TRUE(FinishCancels(s, before, true));
  EXPECT_EQ(g_stop_jobs, 1);
  EXPECT_FALSE(FinishCancels(s, before, true));  // each cancel once
}

// A cancel that met a call which had already decided its result (the
// frontend's signal handler ran while the call wrote its last output) is
// owed to the frontend: the next sane_read answers it, once.
TEST_F(CancelFixture, ACancelThatMetAFinishedCallIsAnsweredByTheNextRead) {
  const EntryCall kCalls[] = {EntryCall::kRead, EntryCall::kStart, EntryCall::kParameters,
                              EntryCall::kControlOption};
  for (EntryCall call : kCalls) {
    SCOPED_TRACE(static_cast<int>(call));
    s->start_scan_job = SANE_TRUE;
    s->scanning = SANE_TRUE;
    BeginCall(call);
    sane_kestova_ds_cancel(s);
    EndCall(false);
    EXPECT_TRUE(CancelOwed());
    SANE_Byte byte = 0;
    SANE_Int n = 1;
    EXPECT_EQ(sane_kestova_ds_read(s, &byte, 1, &n), SANE_STATUS_CANCELLED);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(CancelOwed());
  }
}

// Calls that cannot report a cancel leave it owed; a cancel between two
// calls (a GUI frontend's at the end of its scan) settles it.
TEST_F(CancelFixture, OnlyACancelledResultOrACancelBetweenCallsSettlesIt) {
  BeginCall(EntryCall::kRead);
  sane_kestova_ds_cancel(s);
  EndCall(false);
  SANE_Parameters p;
  EXPECT_EQ(sane_kestova_ds_get_parameters(s, &p), SANE_STATUS_GOOD);
  SANE_Int count = 0;
  EXPECT_EQ(sane_kestova_ds_control_option(s, 0, SANE_ACTION_GET_VALUE, &count, nullptr), SANE_STATUS_GOOD);
  EXPECT_TRUE(CancelOwed());
  sane_kestova_ds_cancel(s);  // between two calls
  EXPECT_FALSE(CancelOwed());
  EXPECT_EQ(g_stop_jobs, 1);  // the first cancel's rest ended the job
}

