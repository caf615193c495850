// Confirms the network scanner that TLK.json describes by loading its
// model's driver, reading the device's non-volatile record and comparing the
// serial numbers.
#ifndef KS_NETWORK_PROBE_H
#define KS_NETWORK_PROBE_H

#include <cstddef>

#include "tlk_info.h"

// True when the serial number in the record (at most `size` bytes, not
// necessarily terminated) equals `serial`.
bool SerialNumbersMatch(const unsigned char* record_serial, size_t size, const char* serial);

enum class NetworkProbe {
  kConfirmed,  // the device's serial number matches
  kBusy,       // the scanner's service is busy with another client
  kAbsent,     // no device, or another one
};

// Loads the model's driver library, probes the first device and unloads the
// library again.
NetworkProbe ProbeNetworkScanner(const char* model_code, const TLK_Device_Info& tlk);

#endif
