// The job state the scan workers run in, as the start of a scan sets it up:
// a handle, page slots with a guard area behind each, the semaphores and
// flags; and the consumer's side (take the oldest done page, free it).
#ifndef KS_SCAN_JOB_FIXTURE_H
#define KS_SCAN_JOB_FIXTURE_H

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "device/scanner_handle.h"
#include "scan/worker/scan_state.h"

class ScanJobFixture : public ::testing::Test {
 protected:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  void SetUp() override;
  void TearDown() override;

  // Page geometry of the newer interface's request.
  void SetPage(DWORD pixels, DWORD lines, WORD bits = 8);
  // `count` slots of `size` bytes each.
  void MakeSlots(int count, uint64_t size);
  bool GuardsIntact() const;
  void ReleaseSlots();

  void StartWorker(void* (*routine)(void*));
  // Joins within a few seconds; false when the thread did not end.
  bool JoinWorker();

  // The done slot with the lowest id; waits until one is there or the scan
  // worker has ended. Null when none came.
  ScanTransferBuffer* TakeDonePage();
  void FreePage(ScanTransferBuffer* slot);
  std::vector<uint8_t> Bytes(const ScanTransferBuffer* slot, size_t n) const;
  // Waits until the scan worker's status is `status` (Ask mode) or it ends.
  bool WaitForWorkerStatus(long status);
  int DoneSlots() const;
  void SetOption(int option, const char* value);

  Kestova_Scanner* s = nullptr;
  std::string home;
  pthread_t thread{};
  bool thread_running = false;
  // The allocations made here (the code under test may replace them).
  std::vector<uint8_t*> storage;
  std::vector<uint64_t> sizes;
};

#endif
