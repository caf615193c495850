// Bilinear samples of a grey or colour page along a straight line of
// positions, the inner loop of turning a document upright. Positions are
// in 1/65536 pixel from the centre of pixel (0, 0); a sample blends its
// four neighbours with 6-bit weights down and 7-bit weights across, in
// integers, so that every path (a vector of samples a step on the
// instruction set chosen at run time, one at a time near the edges and
// where it has no vectors) gives the same bytes.
#ifndef KS_IMAGING_BILINEAR_SAMPLER_H
#define KS_IMAGING_BILINEAR_SAMPLER_H

#include <cstdint>

#include "nidata.h"
#include "page_image.h"

struct Fill {
  BYTE rgb[3];
  BYTE grey;
};

constexpr int kSampleFracBits = 16;
constexpr int64_t kSampleOne = int64_t(1) << kSampleFracBits;

// Samples i = 0 .. count-1 of an 8- or 24-bit page at (sx + i * dx,
// sy + i * dy), written one after another from `out`. A sample whose
// pixel lies one step beyond the page repeats the edge pixel; further out
// it is the fill.
void SampleLine(const PageImage& page, int64_t sx, int64_t sy, int64_t dx, int64_t dy, uint32_t count,
                const Fill& fill, BYTE* out);

// For tests and benchmarks: false keeps the sampling to one sample at a
// time even where the processor could take a vector of them.
void AllowWideSampling(bool allow);

#endif
