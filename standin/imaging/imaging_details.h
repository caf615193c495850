// Detail codes of the processing functions beyond the JPEG library's own
// (runtime/jpg_result.h), written to *status.
#ifndef KS_IMAGING_DETAILS_H
#define KS_IMAGING_DETAILS_H

// Automatic orientation found too little text to tell which way is up;
// the page is left as it was.
constexpr long kStTooLittleText = -1040;
// A further image of a flatbed multi-crop was asked for when none is left.
constexpr long kStNoFurtherImage = -1041;
// The two sides to merge differ in depth or are missing.
constexpr long kStSidesDiffer = -1042;

#endif
