// The driver's own name for the network scanner. A null target selects the
// driver's first device, which is a USB unit whenever one is attached too;
// the device list names the network device itself.
#ifndef KS_NETWORK_TARGET_H
#define KS_NETWORK_TARGET_H

#include <cstddef>

#include "loading/lld_api_types.h"

// Looks the device list up for a network-link device ("virtual" or "tcpip") with these
// identifiers (0 or an empty serial match any) and copies its target
// identifier into out; false when the driver lists none.
bool FindNetworkTarget(KSGetDeviceList_t get_list, KSMemFree_t mem_free, unsigned vid, unsigned pid,
                       const char* serial, char* out, size_t size);

// The target of a network-link device the list does not hold (its service
// turned the driver away, or nothing answered): it names only a relayed
// device with these identifiers, so the driver reports that device busy or
// missing instead of opening its first device.
void UnlistedNetworkTarget(unsigned vid, unsigned pid, char* out, size_t size);

#endif
