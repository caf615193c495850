// The network target identifiers the caller opened devices with, kept for
// the life of the driver.
#ifndef KS_IP_ADDRESS_LIST_H
#define KS_IP_ADDRESS_LIST_H

#include <cstddef>

// Keeps an identifier unless a kept one already begins with it.
void AddIpAddress(const char* targetId);
void ClearIpAddressList();
size_t IpAddressCount();

#endif
