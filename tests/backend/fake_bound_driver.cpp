/*
 * Binds the backend's driver pointers to functions that answer from one global script object and
 * log calls there. An install function selects one of the two interfaces and first wipes the
 * earlier bindings and script, so a test must set its answers after installing. The backend then
 * calls through the pointers, and the test reads the order and arguments back from the same
 * object.
 */
#include "fake_bound_driver.h"

#include "scan/request/job_request_sending.h"
#include "loading/lld_binding.h"

FakeBoundDriver g_fake_driver;

namespace {

void Record(const std::string& call) { g_fake_driver.calls.push_back(call); }

LONG FakeKSSensorStatus(DWORD, DWORD*, LONG* sensor, BYTE* out, DWORD item) {
  Record("KSSensorStatus(" + std::to_string(*sensor) + "," + std::to_string(item) + ")");
  *out = g_fake_driver.paper;
  return g_fake_driver.sensor_result;
}

LONG FakeKSSetParameter(DWORD, DWORD*, SCANPARAMETER_VER200*) {
  Record("KSSetParameter");
  // An empty queue means success, so a test lists only the leading results: with two failures
  // queued, the third call returns 0.
  if (g_fake_driver.set_parameter_results.empty()) return 0;
  const LONG r = g_fake_driver.set_parameter_results.front();
  g_fake_driver.set_parameter_results.pop_front();
  return r;
}

LONG FakeKSSetGamma(DWORD, DWORD*, BYTE* table, DWORD size, DWORD bits, DWORD channel, DWORD head) {
  Record("KSSetGamma(" + std::to_string(channel) + "," + std::to_string(size) + "," + std::to_string(bits) + "," +
         std::to_string(head) + ")");
  // Only the first entry is kept, enough to tell one table from another when their first bytes
  // differ.
  g_fake_driver.gamma_first_bytes.push_back(table[0]);
  return g_fake_driver.gamma_result;
}

LONG FakeKSSetHWProcess(DWORD, DWORD*, HWIMAGEPROCPARAMETER_VER200* record, DWORD side) {
  Record("KSSetHWProcess");
  // Copied, so the test can inspect the fields after the backend's own record is gone.
  g_fake_driver.hw = *record;
  g_fake_driver.hw_side = side;
  return g_fake_driver.hw_result;
}

LONG FakeKSStopScan(DWORD, DWORD*, LONG control) {
  Record("KSStopScan(" + std::to_string(control) + ")");
  return 0;
}

LONG FakeKSStopJob(DWORD, DWORD*) {
  Record("KSStopJob");
  return 0;
}

BOOL FakeGetADFStatus(BYTE* status) {
  Record("GetADFStatus");
  *status = g_fake_driver.adf_status;
  return g_fake_driver.adf_ok;
}

// Leaves no entry in the call list, so expected sequences must not contain it.
BOOL FakeGetLastStatusCode(void*, long* code) {
  *code = g_fake_driver.last_code;
  return 1;
}

BOOL FakeSetScanParameter(SCANPARAMETER*) {
  Record("SetScanParameter");
  if (g_fake_driver.set_scan_parameter_codes.empty()) return 1;
  // The queued code is stored before the call reports failure, so a GetLastStatusCode that follows
  // returns the reason for this very failure.
  g_fake_driver.last_code = g_fake_driver.set_scan_parameter_codes.front();
  g_fake_driver.set_scan_parameter_codes.pop_front();
  return 0;
}

BOOL FakeSetGammaTable(BYTE* table, BYTE colour, WORD size) {
  Record("SetGammaTable(" + std::to_string(colour) + "," + std::to_string(size) + ")");
  g_fake_driver.gamma_first_bytes.push_back(table[0]);
  return g_fake_driver.gamma_ok;
}

BOOL FakeSetBatchScanParameter(BatchScanParameter* batch) {
  Record("SetBatchScanParameter");
  g_fake_driver.batch = *batch;
  return g_fake_driver.batch_ok;
}

void FakeDoCancel() { Record("DoCancel"); }

BOOL FakeStopScan() {
  Record("StopScan");
  return g_fake_driver.stop_scan_result;
}

BOOL FakeEndScanJob() {
  Record("EndScanJob");
  return g_fake_driver.end_scan_job_result;
}

// Takes the place of the retry pause, so retries cost no time and can be counted.
void CountPause() { ++g_fake_driver.pauses; }

void Reset() {
  ClearLldBindings();
  g_fake_driver = FakeBoundDriver();
  g_KsScanRequestRetryPause = CountPause;
}

}  // namespace

void InstallNewerInterfaceFakes() {
  Reset();
  g_bNewKsApi = 1;
  KSSensorStatus = FakeKSSensorStatus;
  KSSetParameter = FakeKSSetParameter;
  KSSetGamma = FakeKSSetGamma;
  KSSetHWProcess = FakeKSSetHWProcess;
  KSStopScan = FakeKSStopScan;
  KSStopJob = FakeKSStopJob;
}

void InstallFlatInterfaceFakes() {
  Reset();
  g_bNewKsApi = 0;
  GetADFStatus = FakeGetADFStatus;
  GetLastStatusCode = FakeGetLastStatusCode;
  SetScanParameter = FakeSetScanParameter;
  SetGammaTable = FakeSetGammaTable;
  SetBatchScanParameter = FakeSetBatchScanParameter;
  DoCancel = FakeDoCancel;
  StopScan = FakeStopScan;
  EndScanJob = FakeEndScanJob;
}
