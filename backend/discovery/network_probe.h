// Confirms the network scanner that TLK.json describes by loading its
// model's driver, reading the device's non-volatile record and comparing the
// serial numbers. A scanner whose service greets with the file's serial
// number but that is busy or refuses the driver shows no record; it is still
// reported, so that it is listed as a USB scanner is and its open tells why
// it fails.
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
  kRefused,    // its service names the serial number, but the scanner refuses
               // the driver, so that its record cannot be read
  kAbsent,     // no device, or another one
};

// Loads the model's driver library, probes the first device and unloads the
// library again.
NetworkProbe ProbeNetworkScanner(const char* model_code, const TLK_Device_Info& tlk);

#endif
