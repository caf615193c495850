/*
 * Loads a model's driver library at run time and finds out whether the scanner described by a
 * TLK_Device_Info answers with the expected serial number. ProbeNetworkScanner takes the first
 * candidate library that loads and picks one of two driver interfaces by the presence of the
 * symbol KSInitializeDriver. Both probes start the driver, open a device, read its record and
 * compare the serial field through SerialNumbersMatch, but only the newer one can report a busy or
 * refusing scanner. The library is closed last, once the probe has returned.
 */
#include "network_probe.h"

#include <dlfcn.h>

#include <cstring>

#include "backend_state.h"
#include "flat_records.h"
#include "ks_build_settings.h"
#include "ksapi_records.h"
#include "loading/lld_api_types.h"
#include "loading/lld_binding.h"
#include "network_target.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

namespace {

// Copying the bytes of the pointer avoids a direct cast from an object pointer to a function
// pointer. A missing symbol gives null, so callers test the result before use.
template <typename T>
T Bind(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  T fn = nullptr;
  std::memcpy(&fn, &symbol, sizeof fn);
  return fn;
}

// The version at byte offset 2 is read before the layout is known, so both record types must keep
// it there. Versions other than 100 and 200 count as no match.
bool SerialOfNewerRecord(const void* record, const char* serial) {
  const BYTE version = static_cast<const BYTE*>(record)[2];
  if (version == 100)
    return SerialNumbersMatch(static_cast<const NVMDATA_VER100*>(record)->SN, 24, serial);
  if (version == 200)
    return SerialNumbersMatch(static_cast<const NVMDATA_VER200*>(record)->SN, 24, serial);
  return false;
}

NetworkProbe ProbeNewerInterface(void* library, const TLK_Device_Info& tlk) {
  const char* serial = tlk.tlkDevSerialNumber;
  auto init_driver = Bind<KSInitializeDriver_t>(library, "KSInitializeDriver");
  auto term_driver = Bind<KSTerminateDriver_t>(library, "KSTerminateDriver");
  auto init_device = Bind<KSInitializeDevice_t>(library, "KSInitializeDevice");
  auto term_device = Bind<KSTerminateDevice_t>(library, "KSTerminateDevice");
  auto read_nvm = Bind<KSReadNVMData_t>(library, "KSReadNVMData");
  auto mem_free = Bind<KSMemFree_t>(library, "KSMemFree");
  auto get_list = Bind<KSGetDeviceList_t>(library, "KSGetDeviceList");
  // Only these three are required. The terminate, free and list functions may be missing, and each
  // is tested before it is called.
  if (!init_driver || !init_device || !read_nvm) return NetworkProbe::kAbsent;
  const LONG driver_ret = init_driver(KS_APPLICATION_ID);
  DBG(3, "network probe: KSInitializeDriver ret = %ld\n", driver_ret);
  if (driver_ret != 0) return NetworkProbe::kAbsent;
  NetworkProbe result = NetworkProbe::kAbsent;
  DWORD handle = 0;
  // Only the network device the file names, never the driver's first
  // device, which may be any scanner.
  char target[256] = {};
  const bool found =
      FindNetworkTarget(get_list, mem_free, tlk.tlkDevVID, tlk.tlkDevPID, serial, target, sizeof target);
  // The fallback name is built from the identifiers alone: 0x1234 and 0xAB give
  // "virtual:0x1234:0x00AB". It keeps target from staying empty when the list has no match.
  if (!found) UnlistedNetworkTarget(tlk.tlkDevVID, tlk.tlkDevPID, target, sizeof target);
  // The driver lists a network device only once its service has greeted
  // with the identifiers and the serial number the file gives.
  const bool greeted_with_serial = found && serial[0];
  const LONG device_ret = init_device(KS_APPLICATION_ID, target, &handle);
  DBG(3, "network probe: KSInitializeDevice ret = %ld\n", device_ret);
  if (device_ret == 0) {
    void* record = nullptr;
    const LONG read_ret = read_nvm(KS_APPLICATION_ID, &handle, &record, 0);
    DBG(3, "network probe: KSReadNVMData ret = %ld\n", read_ret);
    if (read_ret == 0 && record) {
      // A record that was read but holds another serial number leaves kAbsent, even when the
      // driver's list had matched.
      if (SerialOfNewerRecord(record, serial)) result = NetworkProbe::kConfirmed;
    } else if (greeted_with_serial) {
      result = NetworkProbe::kRefused;
    }
    // This tests the pointer and not read_ret, so a record handed over along with an error code is
    // released too. It goes back through the driver's own free function while the device is still
    // open.
    if (record && mem_free) mem_free(KS_APPLICATION_ID, record);
    if (term_device) term_device(KS_APPLICATION_ID, &handle);
  } else if (serial[0] && MapDriverCode(device_ret, true) == SANE_STATUS_DEVICE_BUSY) {
    // A busy device shows no record; it is listed only when the file names
    // the serial number that the driver's list or its busy service matched.
    result = NetworkProbe::kBusy;
  } else if (greeted_with_serial) {
    // The scanner is there but refuses the driver (a control ID it does not
    // take, say), as a USB scanner that is listed and then fails to open.
    result = NetworkProbe::kRefused;
  }
  if (term_driver) term_driver(KS_APPLICATION_ID);
  return result;
}

bool ProbeFlatInterface(void* library, const char* serial) {
  auto init_driver = Bind<InitializeDriver_t>(library, "InitializeDriver");
  auto init_scanner = Bind<InitializeScanner_t>(library, "InitializeScanner");
  auto term_driver = Bind<TerminateDriver_t>(library, "TerminateDriver");
  auto read_nvm = Bind<ReadNVMData_t>(library, "ReadNVMData");
  if (!init_driver || !init_scanner || !read_nvm) return false;
  if (!init_driver()) return false;
  bool match = false;
  if (init_scanner()) {
    NVMDATA nvm;
    std::memset(&nvm, 0, sizeof nvm);
    if (read_nvm(&nvm)) match = SerialNumbersMatch(nvm.SN, sizeof nvm.SN, serial);
  }
  if (term_driver) term_driver();
  return match;
}

}  // namespace

// strnlen stops at size, so a record that fills its field without a terminator is not read past
// its end. Lengths are compared first: "AB12" padded with zeros has length 4 and does not match
// "AB123".
bool SerialNumbersMatch(const unsigned char* record_serial, size_t size, const char* serial) {
  const size_t len = strnlen(reinterpret_cast<const char*>(record_serial), size);
  return std::strlen(serial) == len && std::memcmp(record_serial, serial, len) == 0;
}

NetworkProbe ProbeNetworkScanner(const char* model_code, const TLK_Device_Info& tlk) {
  char candidates[4][512] = {};
  const size_t n = DriverLibraryCandidates(g_szBackendCurrentPath, model_code, candidates);
  void* library = nullptr;
  for (size_t i = 0; i < n && !library; ++i) library = dlopen(candidates[i], RTLD_LAZY);
  if (!library) {
    DBG(3, "network probe: no driver library for %s\n", model_code);
    return NetworkProbe::kAbsent;
  }
  NetworkProbe result = NetworkProbe::kAbsent;
  if (dlsym(library, "KSInitializeDriver"))
    result = ProbeNewerInterface(library, tlk);
  else if (ProbeFlatInterface(library, tlk.tlkDevSerialNumber))
    result = NetworkProbe::kConfirmed;
  // Function pointers bound from the library are invalid from here on; only the enum value
  // outlives it.
  dlclose(library);
  if (result == NetworkProbe::kBusy)
    DBG(1, "network scanner %s %s (serial %s) is busy\n", tlk.tlkDevVendorName, tlk.tlkDevModelName,
        tlk.tlkDevSerialNumber);
  if (result == NetworkProbe::kRefused)
    DBG(1, "network scanner %s %s (serial %s) is there but its record could not be read\n", tlk.tlkDevVendorName,
        tlk.tlkDevModelName, tlk.tlkDevSerialNumber);
  DBG(3, "network probe: serial %s %s\n", tlk.tlkDevSerialNumber,
      result == NetworkProbe::kConfirmed ? "confirmed" : "not confirmed");
  return result;
}
