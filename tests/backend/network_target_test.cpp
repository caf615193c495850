// Picking the network scanner out of the driver's device list.
#include <gtest/gtest.h>

#include <cstring>

#include "discovery/network_target.h"

namespace {

// Runs FindNetworkTarget on a driver list held in globals: a USB entry chained to a network entry
// with the same vendor and product numbers, so that only link and serial number tell them apart.
// FakeGetDeviceList rebuilds the chain on each call, and FakeMemFree just counts, as nothing is
// allocated.
char kUsbName[] = "usb:0x3F10:0x0150:USB1";
char kUsb[] = "usb";
char kUsbSerial[] = "USB1";
char kNetName[] = "virtual:0x3F10:0x0150:NET1";
char kTcp[] = "virtual";
char kNetSerial[] = "NET1";

DEVLIST_ENTRY g_entries[2];
DEVLIST g_list;
DWORD g_count = 2;
int g_freed = 0;

LONG FakeGetDeviceList(DWORD, DEVLIST** list, DWORD* count) {
  g_entries[0] = {kUsbName, nullptr, nullptr, kUsbSerial, kUsb, 0x3F10, 0x0150, nullptr, &g_entries[1]};
  g_entries[1] = {kNetName, nullptr, nullptr, kNetSerial, kTcp, 0x3F10, 0x0150, nullptr, nullptr};
  g_list.Version = 200;
  g_list.pFirst = &g_entries[0];
  *list = &g_list;
  *count = g_count;
  return 0;
}
LONG FakeMemFree(DWORD, void*) {
  ++g_freed;
  return 0;
}

TEST(NetworkTarget, TheNetworkLinkEntryWithTheSerialNumber) {
  char out[256] = {};
  g_freed = 0;
  ASSERT_TRUE(FindNetworkTarget(FakeGetDeviceList, FakeMemFree, 0x3F10, 0x0150, "NET1", out, sizeof out));
  EXPECT_STREQ(out, kNetName);
  // The driver's list must be given back exactly once.
  EXPECT_EQ(g_freed, 1);
  // This serial number belongs to the USB entry, so a matching serial alone is not enough.
  EXPECT_FALSE(FindNetworkTarget(FakeGetDeviceList, FakeMemFree, 0x3F10, 0x0150, "USB1", out, sizeof out));
  EXPECT_FALSE(FindNetworkTarget(FakeGetDeviceList, FakeMemFree, 0x3F10, 0x0999, "", out, sizeof out));
  EXPECT_TRUE(FindNetworkTarget(FakeGetDeviceList, FakeMemFree, 0x3F10, 0x0150, "", out, sizeof out));
  EXPECT_FALSE(FindNetworkTarget(nullptr, FakeMemFree, 0x3F10, 0x0150, "", out, sizeof out));
}

TEST(NetworkTarget, TheDriversCountBoundsTheChain) {
  char out[256] = {};
  g_count = 1;  // the network entry lies beyond the count
  EXPECT_FALSE(FindNetworkTarget(FakeGetDeviceList, FakeMemFree, 0x3F10, 0x0150, "NET1", out, sizeof out));
  // The count is a global, and the other test needs both entries.
  g_count = 2;
}

}  // namespace
