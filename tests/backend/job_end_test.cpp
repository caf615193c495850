// The job end against recording driver functions and stand-in workers: the
// driver calls by what is open, the result logs, and workers that are
// stopped, joined and whose semaphores are destroyed.
#include <gtest/gtest.h>

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_bound_driver.h"
#include "loading/image_library_binding.h"
#include "loading/lld_binding.h"
#include "option_test_handle.h"
#include "scan/end/job_end.h"
#include "scan/worker/scan_state.h"
#include "temp_home.h"

namespace {

using Calls = std::vector<std::string>;

struct EndCase {
  const char* what;
  bool newer;
  int page_open, job_open, source;
  DWORD unread;
  BOOL stop_scan_result, end_scan_job_result;
  Calls expected;
  long result;
  bool cancelled = false;  // the job was cancelled while the page was in transfer
};

class JobEnd : public ::testing::Test {
 protected:
  void SetUp() override { s_ = MakeTestHandle(); }
  void TearDown() override {
    FreeTestHandle(s_);
    ClearLldBindings();
  }
  TempHome home_;
  Kestova_Scanner* s_ = nullptr;
};

class DriverEnd : public JobEnd, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DriverEnd, EndsWhatIsOpen) {
  const EndCase& c = GetParam();
  if (c.newer)
    InstallNewerInterfaceFakes();
  else
    InstallFlatInterfaceFakes();
  g_fake_driver.stop_scan_result = c.stop_scan_result;
  g_fake_driver.end_scan_job_result = c.end_scan_job_result;
  s_->start_scan = c.page_open;
  s_->start_scan_job = c.job_open;
  s_->source_mode = c.source;
  s_->window_remain_size = c.unread;
  s_->job_scan_page = 4;
  g_bCancelScan = c.cancelled ? 1 : 0;
  EXPECT_EQ(DoEndJob(s_), c.result) << c.what;
  g_bCancelScan = 0;
  EXPECT_EQ(g_fake_driver.calls, c.expected) << c.what;
  EXPECT_EQ(s_->start_scan, 0);
  EXPECT_EQ(s_->start_scan_job, 0);
  EXPECT_EQ(home_.Read("BlankPage_kestova_ds.log"), c.job_open ? "JobScanPages: 4\n" : "<missing>") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    OpenStates, DriverEnd,
    ::testing::Values(
        EndCase{"nothing open", true, 0, 0, KS_ADF, 0, 1, 1, {}, 0},
        EndCase{"flat nothing open", false, 0, 0, KS_ADF, 0, 1, 1, {}, 0},
        EndCase{"page left unread", true, 1, 0, KS_ADF, 100, 1, 1, {"KSStopScan(1)"}, 0},
        EndCase{"page read, feeder job", true, 1, 1, KS_ADF, 0, 1, 1,
                {"KSStopScan(0)", "KSSensorStatus(0,0)", "KSStopJob"}, 0},
        EndCase{"flatbed job", true, 0, 1, KS_NORMAL, 0, 1, 1, {"KSStopJob"}, 0},
        EndCase{"flat page left unread, feeder job", false, 1, 1, KS_ADF_DUPLEX, 7, 1, 0,
                {"DoCancel", "StopScan", "GetADFStatus", "EndScanJob"}, 0},
        EndCase{"flat page read", false, 1, 0, KS_ADF, 0, 1, 0, {"StopScan"}, 1},
        EndCase{"flat flatbed job", false, 0, 1, KS_NORMAL, 0, 0, 1, {"EndScanJob"}, 1},
        // Nothing of a page still in transfer counts as unread yet; the
        // cancel must reach the driver all the same.
        EndCase{"page in transfer, job cancelled", true, 1, 1, KS_ADF, 0, 1, 1,
                {"KSStopScan(1)", "KSSensorStatus(0,0)", "KSStopJob"}, 0, true},
        EndCase{"flat page in transfer, job cancelled", false, 1, 1, KS_ADF, 0, 1, 1,
                {"DoCancel", "StopScan", "GetADFStatus", "EndScanJob"}, 1, true}));

TEST_F(JobEnd, JobTotalsGoToTheResultLogs) {
  InstallNewerInterfaceFakes();
  s_->start_scan_job = 1;
  s_->dwMultiFeedCount = 1;
  s_->job_scan_page = 6;
  home_.Write("MultiFeed_kestova_ds.log", "Multi-Feed Page Number: 3\n");
  DoEndJob(s_);
  EXPECT_EQ(home_.Read("MultiFeed_kestova_ds.log"), "Multi-Feed Page Number: 3\nMulti-Feed Count: 1\n");
  EXPECT_EQ(home_.Read("Additional_Scan_Result.log"), "MultiFeedTotalCount : 1\nJobScanPages : 6\n");
}

// Further images of a flatbed multi-crop that the frontend never fetched are
// released with the job, not left behind.
int g_library_releases = 0;
long CountingFreeMemory(void* p) {
  ++g_library_releases;
  std::free(p);
  return 0;
}

TEST_F(JobEnd, ReleasesImagesNeverHandedOut) {
  InstallNewerInterfaceFakes();
  g_FreeMemory = CountingFreeMemory;
  g_library_releases = 0;
  PV_MULTI_IMAGE_INFO& m = s_->pv_multi_image_info;
  m.dwCount = m.dwRemainCount = 2;
  m.pImageList = static_cast<BYTE**>(std::calloc(2, sizeof(BYTE*)));
  m.pImageInfoList = static_cast<Image_Info**>(std::calloc(2, sizeof(Image_Info*)));
  m.pImageList[1] = static_cast<BYTE*>(std::malloc(16));
  m.pImageInfoList[1] = static_cast<Image_Info*>(std::calloc(1, sizeof(Image_Info)));
  DoEndJob(s_);
  g_FreeMemory = nullptr;
  EXPECT_EQ(g_library_releases, 1);
  EXPECT_EQ(m.pImageList, nullptr);
  EXPECT_EQ(m.pImageInfoList, nullptr);
  EXPECT_EQ(m.dwRemainCount, 0u);
}

// Stand-in workers that wait on their semaphore the way the real ones do and
// still run for a while after their done flag is set, so that only a join
// can see them finish.
std::atomic<int> g_workers_returned{0};

void FinishWorker(int* done) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  *done = 1;
  sem_post(&g_Sem_WaitForTransferDone);
  pthread_mutex_unlock(&g_ScanThreadMutex);
  usleep(100 * 1000);
  ++g_workers_returned;
}

void* ScanWorker(void*) {
  do {
    sem_wait(&g_Sem_WaitForUnusedBuffer);
  } while (!g_bCancelScan);
  FinishWorker(&g_GetScanDataThread_Done);
  return nullptr;
}

void* DecodeWorker(void*) {
  do {
    sem_wait(&g_Sem_WaitForDecodeJob);
  } while (!g_bCancelScan);
  FinishWorker(&g_DoRawJpegDecodeThread_Done);
  return nullptr;
}

void StartWorkers(bool decode) {
  g_workers_returned = 0;
  g_bCancelScan = 0;
  g_GetScanDataThread_Done = 0;
  g_GetScanDataThread_Ret_Status = -1;
  sem_init(&g_Sem_WaitForUnusedBuffer, 0, 0);
  sem_init(&g_Sem_WaitForTransferDone, 0, 0);
  g_ScanSemaphoresReady = 1;
  ASSERT_EQ(pthread_create(&g_GetScanDataThread, nullptr, ScanWorker, nullptr), 0);
  g_GetScanDataThread_Started = 1;
  if (!decode) return;
  g_DoRawJpegDecodeThread_Done = 0;
  g_DoRawJpegDecodeThread_Ret_Status = -1;
  sem_init(&g_Sem_WaitForDecodeJob, 0, 0);
  g_DecodeSemaphoreReady = 1;
  ASSERT_EQ(pthread_create(&g_DoRawJpegDecodeThread, nullptr, DecodeWorker, nullptr), 0);
  g_DoRawJpegDecodeThread_Started = 1;
}

TEST_F(JobEnd, StopsAndJoinsBothWorkers) {
  InstallFlatInterfaceFakes();
  StartWorkers(true);
  s_->start_scan_job = 1;
  s_->source_mode = KS_ADF;
  DoEndJob(s_);
  EXPECT_EQ(g_workers_returned, 2);  // both threads have ended, not just flagged it
  EXPECT_EQ(g_bCancelScan, 1);
  EXPECT_EQ(g_GetScanDataThread_Started, 0);
  EXPECT_EQ(g_DoRawJpegDecodeThread_Started, 0);
  EXPECT_EQ(g_GetScanDataThread_Done, 0);
  EXPECT_EQ(g_DoRawJpegDecodeThread_Done, 0);
  EXPECT_EQ(g_GetScanDataThread_Ret_Status, SANE_STATUS_NO_DOCS);
  EXPECT_EQ(g_DoRawJpegDecodeThread_Ret_Status, SANE_STATUS_NO_DOCS);
  EXPECT_EQ(g_ScanSemaphoresReady, 0);
  EXPECT_EQ(g_DecodeSemaphoreReady, 0);
  // The scan worker was still at work: the flat driver's read is cancelled
  // before the worker is stopped.
  EXPECT_EQ(g_fake_driver.calls, (Calls{"DoCancel", "GetADFStatus", "EndScanJob"}));
}

TEST_F(JobEnd, AWorkerThatAlreadyEndedIsJoinedToo) {
  InstallNewerInterfaceFakes();
  StartWorkers(false);
  g_bCancelScan = 1;
  sem_post(&g_Sem_WaitForUnusedBuffer);
  while (g_workers_returned == 0) usleep(1000);
  DoEndJob(s_);
  EXPECT_EQ(g_GetScanDataThread_Started, 0);
  EXPECT_EQ(g_ScanSemaphoresReady, 0);
  // A second end finds nothing left to stop.
  DoEndJob(s_);
  EXPECT_TRUE(g_fake_driver.calls.empty());
}

}  // namespace
