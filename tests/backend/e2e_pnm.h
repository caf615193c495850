// Reading the PNM files scanimage writes, for the end-to-end tests.
#ifndef KS_E2E_PNM_H
#define KS_E2E_PNM_H

#include <cstdint>
#include <string>
#include <vector>

// A decoded PNM file: P4 (1 = black), P5 or P6, 8 bits a sample.
struct Pnm {
  char type = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // three samples a pixel whatever the type
};

// False with the reason in *why when the file is not a whole PNM image.
bool ReadPnm(const std::string& path, Pnm* p, std::string* why);

#endif
