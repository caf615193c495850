// The scan worker against a driver of the test's own that calls the image
// callback from its own thread: pages into slots, slot reuse, page limits,
// multi-feed in Ask mode, cancel, a silent driver and a page too large.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "fake_scan_driver.h"
#include "scan/end/multifeed_ask.h"
#include "scan/worker/scan_worker.h"
#include "scan/transfer/transfer_handover.h"
#include "scan_job_fixture.h"

namespace {

constexpr size_t kPage = 40;  // 10 x 4 grey

class ScanWorkerTest : public ScanJobFixture {
 protected:
  void SetUp() override {
    ScanJobFixture::SetUp();
    driver = new FakeScanDriver();
  }
  void TearDown() override {
    g_bCancelScan = 1;
    delete driver;  // ends a reader still calling back
    ScanJobFixture::TearDown();
    g_XferSilenceLimitMs = 300 * 1000;
    g_MultiFeedAskTiming = {60, 1000};
  }
  void AddPages(int count, uint8_t first_seed = 1) {
    for (int i = 0; i < count; ++i) driver->AddRun(FakeScanDriver::Page(first_seed + 16 * i, kPage, 16));
  }
  // Takes the next page, checks its id and bytes, frees it.
  void ExpectPage(DWORD id, uint8_t seed) {
    ScanTransferBuffer* slot = TakeDonePage();
    ASSERT_NE(slot, nullptr) << "page " << id;
    EXPECT_EQ(slot->id, id);
    EXPECT_EQ(Bytes(slot, kPage), FakeScanDriver::PageBytes(seed, kPage)) << "page " << id;
    EXPECT_EQ(slot->imageInfo.Width, 10u);
    EXPECT_EQ(slot->imageInfo.Height, 4u);
    EXPECT_EQ(slot->imageInfo.BytesPerLine, 10u);
    EXPECT_EQ(slot->imageInfo.BitsPerPixel, 8);
    EXPECT_EQ(slot->imageInfo.Resolution, 300);
    FreePage(slot);
  }
  // The next job of a table of cases: fresh worker state and driver.
  void NextJob() {
    g_GetScanDataThread_Done = 0;
    g_GetScanDataThread_Ret_Status = SANE_STATUS_NO_DOCS;
    g_dwScanTransferBufferID = 1;
    delete driver;
    driver = new FakeScanDriver();
  }
  // Answers the multi-feed question and takes the pages that follow.
  void AnswerAndTake(int answer, const std::vector<uint8_t>& seeds, std::vector<DWORD>* ids = nullptr) {
    ASSERT_TRUE(WaitForWorkerStatus(-3101));
    SetAnswer(answer);
    for (uint8_t seed : seeds) {
      ScanTransferBuffer* slot = TakeDonePage();
      ASSERT_NE(slot, nullptr);
      if (ids) ids->push_back(slot->id);
      EXPECT_EQ(Bytes(slot, 16), FakeScanDriver::PageBytes(seed, 16)) << int(seed);
      FreePage(slot);
    }
  }
  long FinalStatus() {
    EXPECT_TRUE(JoinWorker());
    EXPECT_EQ(g_GetScanDataThread_Done, 1);
    return g_GetScanDataThread_Ret_Status;
  }
  void SetAnswer(int answer) {
    __atomic_store_n(&s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS].w, answer, __ATOMIC_RELEASE);
  }
  void AskMode() {
    g_MultiFeedAskTiming.interval_ms = 20;
    s->adv_setting.StopScanMultifeed = 1;
    s->adv_setting.StopScanMultifeedMode = 1;
  }
  // A page whose last chunk reports a multi-feed as its status.
  FakeRun MultiFeedPage(uint8_t seed) {
    FakeRun run = FakeScanDriver::Page(seed, kPage, 16);
    run.chunks.back().codes = {-3101};
    return run;
  }
  std::string ReadHomeFile(const char* name) {
    std::ifstream in(home + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  FakeScanDriver* driver = nullptr;
};

TEST_F(ScanWorkerTest, FeederPagesLandInSlotsInOrderUntilThePaperEnds) {
  AddPages(3);
  StartWorker(GetDataFromScannerThreadProc);
  ExpectPage(1, 1);
  ExpectPage(2, 17);
  ExpectPage(3, 33);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
  EXPECT_EQ(driver->Starts(), 3);
  EXPECT_EQ(driver->Stops(), 3);
  EXPECT_EQ(s->scan_page_in_thread, 3u);
  EXPECT_TRUE(GuardsIntact());
}

// A frontend's signal handler must not land on the worker (it would wait
// for the worker it interrupted), nor on driver threads started from it.
// A slot holds what its last page, or the buffer it was exchanged for,
// left in it (the fixture fills it with guard bytes). A page that comes
// shorter than the slot ends in zeros, a longer one after it is whole, and
// nothing of either shows in the other.
TEST_F(ScanWorkerTest, BytesThePageDidNotWriteAreZeroWhateverTheSlotHeld) {
  MakeSlots(1, 2 * kPage);
  driver->AddRun(FakeScanDriver::Page(1, 24, 16));
  driver->AddRun(FakeScanDriver::Page(40, 2 * kPage - 8, 16));
  StartWorker(GetDataFromScannerThreadProc);
  ScanTransferBuffer* slot = TakeDonePage();
  ASSERT_NE(slot, nullptr);
  std::vector<uint8_t> want = FakeScanDriver::PageBytes(1, 24);
  want.resize(2 * kPage, 0);
  EXPECT_EQ(Bytes(slot, 2 * kPage), want);
  std::memset(slot->pBuffer, 0x5C, 2 * kPage);  // as a processed page would leave it
  FreePage(slot);
  slot = TakeDonePage();
  ASSERT_NE(slot, nullptr);
  want = FakeScanDriver::PageBytes(40, 2 * kPage - 8);
  want.resize(2 * kPage, 0);
  EXPECT_EQ(Bytes(slot, 2 * kPage), want);
  FreePage(slot);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(ScanWorkerTest, WorkerTakesNoAsynchronousSignals) {
  AddPages(1);
  StartWorker(GetDataFromScannerThreadProc);
  ExpectPage(1, 1);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
  EXPECT_EQ(driver->start_thread_blocks_sigint, 1);
}

TEST_F(ScanWorkerTest, FourSlotsFillThenAFreedSlotTakesTheNextPage) {
  AddPages(6);
  StartWorker(GetDataFromScannerThreadProc);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (DoneSlots() < 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(DoneSlots(), 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(driver->Starts(), 4) << "the worker must wait for a free slot";

  ScanTransferBuffer* first = TakeDonePage();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 1u);
  FreePage(first);
  // Page 5 goes into the slot just freed, the only free one.
  ScanTransferBuffer* fifth = nullptr;
  while (!fifth && std::chrono::steady_clock::now() < deadline) {
    pthread_mutex_lock(&g_ScanThreadMutex);
    if (first->isTransferDone) fifth = first;
    pthread_mutex_unlock(&g_ScanThreadMutex);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(fifth, first);
  EXPECT_EQ(fifth->id, 5u);
  ExpectPage(2, 17);
  ExpectPage(3, 33);
  ExpectPage(4, 49);
  ExpectPage(5, 65);
  ExpectPage(6, 81);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
}

TEST_F(ScanWorkerTest, FlatbedAndPreviewDeliverOnePage) {
  struct Case {
    int source;
    int preview;
  };
  for (const Case c : {Case{KS_NORMAL, 0}, Case{KS_ADF, 1}}) {
    SCOPED_TRACE(c.source);
    NextJob();
    s->source_mode = c.source;
    s->val[OPT_PREVIEW].w = c.preview;
    AddPages(3);
    StartWorker(GetDataFromScannerThreadProc);
    ExpectPage(1, 1);
    EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
    EXPECT_EQ(driver->Starts(), 1);
  }
}

TEST_F(ScanWorkerTest, PageCountOfTheCacheSettingEndsTheJob) {
  s->adv_setting.CacheMode.Mode = 0;
  s->adv_setting.CacheMode.ImageCount = 2;
  g_dwPagesAsked = 4;  // the frontend asks for more pages than the count
  AddPages(4);
  StartWorker(GetDataFromScannerThreadProc);
  ExpectPage(1, 1);
  ExpectPage(2, 17);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
  EXPECT_EQ(driver->Starts(), 2);
}

// Without read-ahead the worker starts a page only once it is asked for.
TEST_F(ScanWorkerTest, CacheModeNoneStartsEachPageWhenItIsAsked) {
  s->adv_setting.CacheMode.Mode = 0;
  AddPages(3);
  pthread_mutex_lock(&g_ScanThreadMutex);
  g_dwPagesAsked = 1;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  StartWorker(GetDataFromScannerThreadProc);
  ExpectPage(1, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(driver->Starts(), 1) << "the second sheet waits for its ask";
  pthread_mutex_lock(&g_ScanThreadMutex);
  g_dwPagesAsked = 2;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  ExpectPage(2, 17);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(driver->Starts(), 2);
  g_bCancelScan = 1;
  EXPECT_EQ(FinalStatus(), SANE_STATUS_CANCELLED);
}

TEST_F(ScanWorkerTest, CancelWhileWaitingForAFreeSlotEndsTheWorker) {
  MakeSlots(1, kPage);
  AddPages(3);
  StartWorker(GetDataFromScannerThreadProc);
  while (DoneSlots() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g_bCancelScan = 1;  // nobody posts: the worker must notice by itself
  EXPECT_EQ(FinalStatus(), SANE_STATUS_CANCELLED);
  EXPECT_EQ(driver->Starts(), 1);
}

TEST_F(ScanWorkerTest, CancelWhileWaitingForThePageEndEndsTheWorker) {
  FakeRun silent;
  silent.silent = true;
  driver->AddRun(silent);
  StartWorker(GetDataFromScannerThreadProc);
  while (driver->Starts() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  g_bCancelScan = 1;
  EXPECT_EQ(FinalStatus(), SANE_STATUS_CANCELLED);
  EXPECT_EQ(s->start_scan, SANE_TRUE) << "the job end stops the open page";
}

TEST_F(ScanWorkerTest, ADriverThatStopsCallingBackFailsThePage) {
  g_XferSilenceLimitMs = 100;
  FakeRun run = FakeScanDriver::Page(1, kPage, 16);
  run.chunks.pop_back();  // the end of the page never comes
  driver->AddRun(run);
  StartWorker(GetDataFromScannerThreadProc);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_IO_ERROR);
  EXPECT_EQ(DoneSlots(), 0);
}

TEST_F(ScanWorkerTest, APageLargerThanItsSlotFailsWithoutOverflow) {
  driver->AddRun(FakeScanDriver::Page(1, kPage + 25, 16));
  StartWorker(GetDataFromScannerThreadProc);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_MEM);
  EXPECT_TRUE(GuardsIntact());
  EXPECT_EQ(DoneSlots(), 0);
}

TEST_F(ScanWorkerTest, ErrorOfAChunkEndsTheWorkerWithItsStatus) {
  FakeRun run = FakeScanDriver::Page(1, kPage, 16);
  run.chunks[1].codes = {-2013};
  driver->AddRun(run);
  StartWorker(GetDataFromScannerThreadProc);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_JAMMED);
}

TEST_F(ScanWorkerTest, LongPageInThreeDriverRunsFillsOneSlot) {
  std::vector<uint8_t> all = FakeScanDriver::PageBytes(7, kPage);
  auto run_of = [&](size_t from, size_t to, int64_t end) {
    FakeRun run;
    run.chunks.push_back({std::vector<uint8_t>(all.begin() + from, all.begin() + to), {end}});
    return run;
  };
  driver->AddRun(run_of(0, 10, -2038));
  driver->AddRun(run_of(10, 30, -2038));
  driver->AddRun(run_of(30, 40, -2022));
  s->source_mode = KS_NORMAL;
  StartWorker(GetDataFromScannerThreadProc);
  ScanTransferBuffer* slot = TakeDonePage();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(Bytes(slot, kPage), all);
  FreePage(slot);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
  EXPECT_EQ(driver->Starts(), 3);
  EXPECT_EQ(driver->Stops(), 3);
}

TEST_F(ScanWorkerTest, MultiFeedInStopModeEndsWithTheMultiFeedCode) {
  SetOption(OPT_ULTRASONIC, "Enable");
  s->adv_setting.StopScanMultifeed = 1;
  driver->AddRun(MultiFeedPage(1));
  StartWorker(GetDataFromScannerThreadProc);
  EXPECT_EQ(FinalStatus(), -3101);
  EXPECT_EQ(s->dwMultiFeedCount, 1u);
}

TEST_F(ScanWorkerTest, MultiFeedWithThePageEndIsRecordedAndScanningGoesOn) {
  SetOption(OPT_ULTRASONIC, "Enable");
  driver->AddRun(FakeScanDriver::Page(1, kPage, 16, -3101));
  StartWorker(GetDataFromScannerThreadProc);
  ExpectPage(1, 1);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
  EXPECT_EQ(s->dwMultiFeedCount, 1u);
  EXPECT_NE(ReadHomeFile("MultiFeed_kestova_ds.log").find("Multi-Feed Page Number: 1"), std::string::npos);
  EXPECT_NE(ReadHomeFile("Additional_Scan_Result.log").find("MultiFeedPageNumber : 1"), std::string::npos);
}

// Ask mode on the simplex feeder: the frontend learns -3101, then answers.
TEST_F(ScanWorkerTest, AskModeAnswersOnTheSimplexFeeder) {
  struct Case {
    int answer;
    long final_status;
    std::vector<uint8_t> delivered;  // seeds of the pages handed out
    std::vector<DWORD> ids;          // a dropped page's slot takes the next page
  };
  const Case cases[] = {
      {1, SANE_STATUS_NO_DOCS, {1, 17}, {1, 2}},
      {2, SANE_STATUS_NO_DOCS, {17}, {1}},
      {3, SANE_STATUS_NO_DOCS, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    NextJob();
    AskMode();
    driver->AddRun(MultiFeedPage(1));
    driver->AddRun(FakeScanDriver::Page(17, kPage, 16));
    StartWorker(GetDataFromScannerThreadProc);
    std::vector<DWORD> ids;
    AnswerAndTake(c.answer, c.delivered, &ids);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(FinalStatus(), c.final_status);
    EXPECT_EQ(__atomic_load_n(&s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS].w, __ATOMIC_ACQUIRE),
              c.answer);
  }
}

TEST_F(ScanWorkerTest, AskModeWithoutAnAnswerEndsWithTheMultiFeedStatus) {
  g_MultiFeedAskTiming = {3, 20};
  AskMode();
  driver->AddRun(MultiFeedPage(1));
  driver->AddRun(FakeScanDriver::Page(17, kPage, 16));
  StartWorker(GetDataFromScannerThreadProc);
  EXPECT_EQ(FinalStatus(), -3101);
  EXPECT_EQ(DoneSlots(), 0);
}

TEST_F(ScanWorkerTest, AskModeAnswerFromTheDevicePanel) {
  AskMode();
  s->adv_setting.ShowSelectionsLCD = 1;
  driver->panel_selection = 2;
  driver->AddRun(MultiFeedPage(1));
  driver->AddRun(FakeScanDriver::Page(17, kPage, 16));
  StartWorker(GetDataFromScannerThreadProc);
  ScanTransferBuffer* slot = TakeDonePage();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(Bytes(slot, 16), FakeScanDriver::PageBytes(17, 16));
  FreePage(slot);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
  EXPECT_EQ(driver->PanelResets(), 1);
}

TEST_F(ScanWorkerTest, CancelWhileWaitingForTheAnswerEndsTheWorker) {
  AskMode();
  driver->AddRun(MultiFeedPage(1));
  StartWorker(GetDataFromScannerThreadProc);
  ASSERT_TRUE(WaitForWorkerStatus(-3101));
  g_bCancelScan = 1;
  EXPECT_EQ(FinalStatus(), SANE_STATUS_CANCELLED);
}

// A duplex sheet whose both sides report the multi-feed.
TEST_F(ScanWorkerTest, AskModeOnADuplexSheet) {
  struct Case {
    int answer;
    std::vector<uint8_t> delivered;
  };
  const Case cases[] = {{1, {1, 17, 33, 49}}, {2, {33, 49}}, {3, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    NextJob();
    s->source_mode = KS_ADF_DUPLEX;
    AskMode();
    driver->AddRun(MultiFeedPage(1));
    driver->AddRun(MultiFeedPage(17));
    driver->AddRun(FakeScanDriver::Page(33, kPage, 16));
    driver->AddRun(FakeScanDriver::Page(49, kPage, 16));
    StartWorker(GetDataFromScannerThreadProc);
    AnswerAndTake(c.answer, c.delivered);
    EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
    EXPECT_EQ(TakeDonePage(), nullptr);
  }
}

}  // namespace
