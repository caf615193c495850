// The further images of the last flatbed multi-crop, handed out one per
// GetMultipleImage call. A new multi-crop replaces what was left.
#ifndef KS_IMAGING_MULTI_IMAGE_QUEUE_H
#define KS_IMAGING_MULTI_IMAGE_QUEUE_H

#include <vector>

#include "output_image.h"

void KeepFurtherImages(std::vector<OutputImage>&& images);
// The next further image; false when none is left.
bool TakeFurtherImage(OutputImage* image);

#endif
