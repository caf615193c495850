// One page scanned by scanimage from an emulated scanner into a PNM file,
// for the end-to-end tests of the page processing.
#ifndef KS_E2E_SINGLE_SCAN_H
#define KS_E2E_SINGLE_SCAN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_pnm.h"

// Scans the first sheet of `device` (a launcher device, "ZOD50,...") with
// the scanimage options into a file of a new folder under /tmp, reads it
// and removes the folder. A failed run or a file that is not a whole PNM
// image leaves *page empty (width 0) and the reason in *why.
void ScanOnePage(const std::string& device, const std::vector<std::string>& options, Pnm* page, std::string* why);

// The same, failing the test (with the reason) when no page came.
inline Pnm Scan(const std::string& device, const std::vector<std::string>& options) {
  Pnm page;
  std::string why;
  ScanOnePage(device, options, &page, &why);
  EXPECT_GT(page.width, 0) << why;
  return page;
}

// The options followed by more.
inline std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

#endif
