// Vendor names from the public USB identifier database "usb.ids".
#ifndef KS_USB_IDS_H
#define KS_USB_IDS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The vendor text of one database line: true when the line is a vendor line
// whose identifier equals `vid`; the name (from the seventh character on, at
// most 127 characters, line end removed) goes to *name.
bool MatchUsbIdsVendorLine(const char* line, uint32_t vid, std::string* name);

// Reads the whole stream; a later matching line replaces an earlier one.
// Lines are read 254 characters at a time. False when no line matched.
bool FindUsbIdsVendor(FILE* f, uint32_t vid, std::string* name);

// The vendor text from the first of the databases at `paths` that opens
// (the maker's name when none opens or it has no line for `vid`).
std::string VendorNameFromDatabases(uint32_t vid, const char* const* paths, size_t count);

// The vendor text of a listed device: the maker's name for the maker's
// identifier, else the database's name, else the maker's name.
std::string GetVendorName(uint32_t vid);

#endif
