// A handle in a running job with one prepared page, for tests of the output
// conversion and of reading: the page lies in the driver buffer as the
// preparation leaves it, and Prepare() copies it into the working buffer as
// every sane_start does before converting.
#ifndef KS_OUTPUT_PAGE_FIXTURE_H
#define KS_OUTPUT_PAGE_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "device/scanner_handle.h"

class OutputPage : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts a page of the given geometry and bytes into the driver buffer.
  void SetPage(DWORD width, DWORD height, WORD bpp, const std::vector<BYTE>& bytes, WORD resolution = 300);
  // The working copy of the page for the next output.
  void Prepare();
  // The bytes the frontend reads until the end of the image, in reads of max_len.
  std::vector<BYTE> ReadAll(int max_len);

  Kestova_Scanner* s = nullptr;
};

// Bytes per line of a packed line.
DWORD LineBytes(DWORD width, WORD bpp);
// A page whose byte i is f(i).
std::vector<BYTE> PatternPage(size_t size, BYTE (*f)(size_t));

#endif
