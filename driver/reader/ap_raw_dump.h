// Level-3 dumps of what the application receives for a page: the bytes
// handed to the image callback (or, for a re-wrapped device JPEG page, the
// finished JFIF stream) in the log folder, one file per side.
#ifndef KS_READER_AP_RAW_DUMP_H
#define KS_READER_AP_RAW_DUMP_H

#include <cstddef>
#include <cstdint>

struct CScannerManagerScannerItem;

// The device's serial text for a dump file name, with any '/' replaced so
// that the name stays inside the log folder.
void DumpFileSerial(const CScannerManagerScannerItem* item, char* out, size_t size);

// At a page start: names the page's two application dump files after the
// device and the page ("%s-APRawFront%03d.jpg" ...) and removes stale
// files; with dumps off the names are cleared.
void NameApplicationDumps(CScannerManagerScannerItem* item);

// Appends to the dump file of the side being read.
void AppendApplicationDump(CScannerManagerScannerItem* item, const void* data, uint32_t length);

#endif
