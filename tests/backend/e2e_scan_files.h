// What the end-to-end scans write and read: decoded PNM files, a folder
// of the test's own, the emulated devices with HOME in it, and the files of
// a scanimage batch.
#ifndef KS_E2E_SCAN_FILES_H
#define KS_E2E_SCAN_FILES_H

#include <cstdint>
#include <string>
#include <vector>

// A decoded PNM file: P4 (1 = black), P5 or P6, 8 bits a sample.
struct Pnm {
  char type = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // three samples a pixel whatever the type
};

bool ReadPnm(const std::string& path, Pnm* p, std::string* why);
std::string MakeFolder();
// The devices, with the frontend's HOME (where the result logs go) in the
// test's own folder.
std::vector<std::string> Devices(const std::string& dir, const std::vector<std::string>& devices);
// The PNM files of a batch in page order (p1.pnm, p2.pnm, ...).
std::vector<std::string> BatchFiles(const std::string& dir);

#endif
