// Small helpers shared by the output steps: the working image, its size and
// the bookkeeping around one image-library call.
#ifndef KS_OUTPUT_IMAGE_H
#define KS_OUTPUT_IMAGE_H

#include "device/scanner_handle.h"
#include "nidata.h"
#include "status/status_mapping.h"

// Bytes of an image with the given geometry, in 64 bits.
uint64_t ImageBytes(const Image_Info& info);

// Every step starts at the beginning of the working buffer.
BYTE* WorkingImage(Kestova_Scanner* s);

// True when the geometry of the current image lies inside the working buffer.
bool ImageFitsWorkingBuffer(const Kestova_Scanner* s);

// The description of the current image for one image-library call.
NIDATA DescribeCurrentImage(Kestova_Scanner* s);

// The status a failed library call leaves: its detail code passed through.
KsStatus LibraryStatus(long detail);

// The outcome of a library call that returns a new image: on success the
// image info takes its geometry; a failure gives the library's status.
KsStatus FinishLibraryStep(const char* name, long result, long detail, const NIDATA& ni, Image_Info* info);

// The own grey conversion of a 24-bit current image; others stay as they are.
void ColorToGrayIfColour(Kestova_Scanner* s);

// Traces the size and geometry of the image about to be read.
void TraceFinalImageInfo(const Kestova_Scanner* s);

#endif
