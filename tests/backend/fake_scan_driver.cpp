/*
 * Plays scripted scan runs to the backend as image callbacks from a second thread. Tests queue
 * runs; a successful StartScan takes the front one and gives it to a reader thread, which passes
 * its chunks to the callback. StopScan and the destructor raise the stop flag and join that
 * thread. The bound functions find the object through the static current pointer, so only one
 * instance can be in use at a time.
 */
#include "fake_scan_driver.h"

#include <signal.h>

#include <chrono>
#include <cstring>

#include "loading/lld_binding.h"

FakeScanDriver* FakeScanDriver::current = nullptr;

namespace {

extern "C" LONG FakeStartScan(DWORD, DWORD* handle, KsImageBackFunc callback, LONG) {
  return FakeScanDriver::current->StartScan(callback, handle);
}
extern "C" LONG FakeStopScan(DWORD, DWORD*, LONG control) { return FakeScanDriver::current->StopScan(control); }
extern "C" LONG FakeSensorStatus(DWORD, DWORD*, LONG* sensor, BYTE* out, DWORD) {
  return FakeScanDriver::current->Sensor(*sensor, out);
}
extern "C" LONG FakeRequestImageInfo(DWORD, DWORD*, void** record) {
  return FakeScanDriver::current->RequestImageInfo(record);
}
extern "C" LONG FakeGeneralOperation(DWORD, DWORD*, BYTE operation, DWORD tag, DWORD, DWORD, void*) {
  return FakeScanDriver::current->GeneralOperation(operation, tag);
}

}  // namespace

FakeScanDriver::FakeScanDriver() {
  current = this;
  g_bNewKsApi = 1;
  KSStartScan = FakeStartScan;
  KSStopScan = FakeStopScan;
  KSSensorStatus = FakeSensorStatus;
  KSRequestImageInfo = FakeRequestImageInfo;
  KSGeneralOperation = FakeGeneralOperation;
}

FakeScanDriver::~FakeScanDriver() {
  // Raised before the join because a silent run ends only on this flag.
  stop_request_ = true;
  JoinReader();
  ClearLldBindings();
  current = nullptr;
}

std::vector<uint8_t> FakeScanDriver::PageBytes(uint8_t seed, size_t size) {
  std::vector<uint8_t> bytes(size);
  // Values wrap at 256: seed 250 gives 250 to 255, then 0, 1.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
  return bytes;
}

FakeRun FakeScanDriver::Page(uint8_t seed, size_t size, size_t chunk, int64_t message) {
  const std::vector<uint8_t> bytes = PageBytes(seed, size);
  FakeRun run;
  for (size_t at = 0; at < size; at += chunk) {
    // The last chunk takes the remainder: size 10 in chunks of 4 gives 4, 4 and 2. The chunk size
    // must be above 0.
    const size_t n = size - at < chunk ? size - at : chunk;
    run.chunks.push_back({std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + n), {}});
  }
  // An empty page still needs one chunk to carry the closing codes.
  if (run.chunks.empty()) run.chunks.push_back({});
  run.chunks.back().codes = {message, -2022};
  return run;
}

void FakeScanDriver::AddRun(FakeRun run) {
  std::lock_guard<std::mutex> lock(mutex_);
  runs_.push_back(std::move(run));
}

void FakeScanDriver::JoinReader() {
  if (reader_.joinable()) reader_.join();
}

long FakeScanDriver::StartScan(ImageBackFunc callback, DWORD* handle) {
  sigset_t mask;
  // With a null set this only reads the calling thread's mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  start_thread_blocks_sigint = sigismember(&mask, SIGINT);
  FakeRun run;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (runs_.empty()) return -2015;  // no paper
    run = std::move(runs_.front());
    runs_.pop_front();
  }
  // Assigning to a thread that is still joinable ends the program, so the earlier reader is joined
  // first.
  JoinReader();
  ++starts_;
  stop_request_ = false;
  reader_ = std::thread(&FakeScanDriver::Read, this, std::move(run), callback, handle);
  return 0;
}

void FakeScanDriver::Read(FakeRun run, ImageBackFunc callback, DWORD* handle) {
  if (run.silent) {
    while (!stop_request_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return;
  }
  for (FakeChunk& chunk : run.chunks) {
    if (stop_request_) return;
    STATUSLIST_VER200 list;
    std::memset(&list, 0, sizeof list);
    list.Version = 200;
    list.Size = sizeof list;
    for (size_t i = 0; i < chunk.codes.size() && i < KS_STATUSLIST_ENTRIES; ++i) list.Status[i] = chunk.codes[i];
    void* ptr = chunk.data.empty() ? nullptr : chunk.data.data();
    // A chunk without data goes out as a null pointer with this size, carrying only its codes.
    const DWORD size = chunk.data.empty() ? 0xFFFFFFFFu : static_cast<DWORD>(chunk.data.size());
    if (callback(0x4B53, handle, ptr, size, -1, -1, &list) != 0) return;
  }
}

// Must not be called from the image callback, since the reader thread cannot join itself.
long FakeScanDriver::StopScan(long) {
  stop_request_ = true;
  JoinReader();
  ++stops_;
  return stop_result.load();
}

long FakeScanDriver::Sensor(long sensor, BYTE* out) {
  if (sensor == 2) {
    *out = static_cast<BYTE>(panel_selection.load());
    return 0;
  }
  // A negative override lets the queue decide: paper is present while runs remain.
  const int forced = paper_override.load();
  std::lock_guard<std::mutex> lock(mutex_);
  *out = forced >= 0 ? static_cast<BYTE>(forced) : (runs_.empty() ? 0 : 1);
  return 0;
}

long FakeScanDriver::RequestImageInfo(void** record) {
  std::memcpy(*record, &image_info, sizeof image_info);
  return 0;
}

long FakeScanDriver::GeneralOperation(BYTE operation, DWORD tag) {
  if (operation == 2 && tag == 16404) ++panel_resets_;
  return 0;
}
