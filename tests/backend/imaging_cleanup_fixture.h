// The stand-in image library's clean-up functions bound beside the basic
// ones, and helpers that measure their results.
#ifndef KS_TEST_IMAGING_CLEANUP_FIXTURE_H
#define KS_TEST_IMAGING_CLEANUP_FIXTURE_H

#include "imaging_processing_fixture.h"

class ImagingCleanup : public ImagingProcessing {
 protected:
  void SetUp() override;
};

// Pixels of a result darker than mid grey inside [x0, x1) x [y0, y1).
uint64_t DarkIn(const Result& r, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

#endif
