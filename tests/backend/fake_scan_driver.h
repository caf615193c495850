// A newer-interface driver of the test's own, bound through the backend's
// driver pointers: every KSStartScan takes the next scripted run and calls
// the image callback from a reader thread of its own, as the real driver
// does; KSStopScan stops and joins that thread.
#ifndef KS_FAKE_SCAN_DRIVER_H
#define KS_FAKE_SCAN_DRIVER_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ksapi_records.h"

struct FakeChunk {
  std::vector<uint8_t> data;   // empty: a status-only call (null data)
  std::vector<int64_t> codes;  // the status list entries
};

// What one KSStartScan delivers. A silent run calls nothing until stopped.
struct FakeRun {
  std::vector<FakeChunk> chunks;
  bool silent = false;
};

class FakeScanDriver {
 public:
  FakeScanDriver();   // binds the backend's pointers to this driver
  ~FakeScanDriver();  // stops the reader and clears the pointers

  // A page of `size` bytes whose byte i is (seed + i) & 0xFF, in chunks of
  // `chunk` bytes, the last with end of page and `message` in its list.
  static FakeRun Page(uint8_t seed, size_t size, size_t chunk, int64_t message = 0);
  static std::vector<uint8_t> PageBytes(uint8_t seed, size_t size);

  void AddRun(FakeRun run);
  int Starts() const { return starts_.load(); }
  int Stops() const { return stops_.load(); }
  int PanelResets() const { return panel_resets_.load(); }

  // Paper is reported while runs wait, unless this says otherwise.
  std::atomic<int> paper_override{-1};
  std::atomic<int> panel_selection{0};
  std::atomic<long> stop_result{0};
  IMAGEINFORMATION_VER200 image_info{};
  // Whether SIGINT was blocked in the thread that called KSStartScan.
  std::atomic<int> start_thread_blocks_sigint{-1};

  // The entry points (public so that the C pointers can reach them).
  long StartScan(ImageBackFunc callback, DWORD* handle);
  long StopScan(long control);
  long Sensor(long sensor, BYTE* out);
  long RequestImageInfo(void** record);
  long GeneralOperation(BYTE operation, DWORD tag);

  static FakeScanDriver* current;

 private:
  void Read(FakeRun run, ImageBackFunc callback, DWORD* handle);
  void JoinReader();

  std::mutex mutex_;
  std::deque<FakeRun> runs_;
  std::thread reader_;
  std::atomic<bool> stop_request_{false};
  std::atomic<int> starts_{0}, stops_{0}, panel_resets_{0};
};

#endif
