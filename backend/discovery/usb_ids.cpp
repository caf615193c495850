/*
 * Turns a USB vendor identifier into a display name. GetVendorName answers the maker's own
 * identifier from a constant and otherwise searches a list of known database locations, where
 * FindUsbIdsVendor tests each line with MatchUsbIdsVendorLine.
 */
#include "usb_ids.h"

#include <cstring>

#include "ks_build_settings.h"

namespace {

const char kMakerVendorText[] = "Kestova, Inc.";

const char* const kUsbIdsPaths[] = {
    "/usr/share/usb.ids",        "/usr/share/misc/usb.ids",     "/usr/share/hwdata/usb.ids",
    "/var/lib/usbutils/usb.ids", "/usr/share/libosinfo/usb.ids", "/usr/share/libosinfo/db/usb.ids",
};

bool IsLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

int LowerHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;  // any other character counts as 0
}

}  // namespace

bool MatchUsbIdsVendorLine(const char* line, uint32_t vid, std::string* name) {
  // This first test drops comment lines starting with '#' and the tab-indented device lines below
  // a vendor.
  if (!line || !IsLowerHexDigit(line[0])) return false;
  const size_t len = std::strlen(line);
  if (len < 4) return false;
  uint32_t value = 0;
  // Builds the number digit by digit: "12ab" goes 1, 18, 298, 4779, which is 0x12ab.
  for (int i = 0; i < 4; ++i) value = value * 16 + static_cast<uint32_t>(LowerHexValue(line[i]));
  if (value != vid) return false;
  // The name starts at index 6, after four digits and two separators; a shorter line matches with
  // an empty name.
  std::string text = len > 6 ? std::string(line + 6) : std::string();
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text.size() > 127) text.resize(127);
  *name = text;
  return true;
}

bool FindUsbIdsVendor(FILE* f, uint32_t vid, std::string* name) {
  bool found = false;
  char line[255];
  while (std::fgets(line, sizeof line, f)) {
    std::string candidate;
    if (MatchUsbIdsVendorLine(line, vid, &candidate)) {
      *name = candidate;
      found = true;
    }
  }
  return found;
}

std::string VendorNameFromDatabases(uint32_t vid, const char* const* paths, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    FILE* f = std::fopen(paths[i], "r");
    if (!f) continue;
    std::string name;
    const bool found = FindUsbIdsVendor(f, vid, &name);
    std::fclose(f);
    // The first database that opens decides, even without a match; later paths are not tried.
    return found ? name : kMakerVendorText;
  }
  return kMakerVendorText;
}

std::string GetVendorName(uint32_t vid) {
  if (vid == KS_USB_VENDOR_ID) return kMakerVendorText;
  return VendorNameFromDatabases(vid, kUsbIdsPaths, sizeof kUsbIdsPaths / sizeof kUsbIdsPaths[0]);
}
