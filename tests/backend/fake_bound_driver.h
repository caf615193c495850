// Test functions for the backend's bound driver pointers: each records its
// call and answers from a script, so that a test sees which calls the
// backend makes, in which order and with which arguments.
#ifndef KS_FAKE_BOUND_DRIVER_H
#define KS_FAKE_BOUND_DRIVER_H

#include <deque>
#include <string>
#include <vector>

#include "flat_records.h"
#include "ksapi_records.h"

struct FakeBoundDriver {
  std::vector<std::string> calls;  // e.g. "KSSetGamma(2)", "KSStopScan(1)"
  // Newer interface.
  LONG sensor_result = 0;
  BYTE paper = 1;
  std::deque<LONG> set_parameter_results;  // 0 once they are used up
  LONG gamma_result = 0;
  LONG hw_result = 0;
  HWIMAGEPROCPARAMETER_VER200 hw{};
  DWORD hw_side = 99;
  std::vector<BYTE> gamma_first_bytes;  // first entry of each table sent
  // Flat interface.
  BOOL adf_ok = 1;
  BYTE adf_status = 1;
  std::deque<long> set_scan_parameter_codes;  // FALSE with this last code; TRUE once used up
  long last_code = 0;
  BOOL gamma_ok = 1;
  BOOL batch_ok = 1;
  BatchScanParameter batch{};
  BOOL stop_scan_result = 1;
  BOOL end_scan_job_result = 1;
  int pauses = 0;  // retry pauses taken
};

extern FakeBoundDriver g_fake_driver;

// Clears every binding, resets the script and binds the test functions of
// one interface (g_bNewKsApi set to match); the retry pause only counts.
void InstallNewerInterfaceFakes();
void InstallFlatInterfaceFakes();

#endif
