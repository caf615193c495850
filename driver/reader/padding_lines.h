// Lines of a padding colour for a page the device delivered shorter than the
// request. The colour is the background the device reports in its inquiry
// data: bytes 103-105 for the front side, 106-108 for the rear side,
// 109-111 for the flatbed.
#ifndef KS_READER_PADDING_LINES_H
#define KS_READER_PADDING_LINES_H

#include <cstdint>

#include "model/scanner.h"

enum BGPADDINGTYPE : uint32_t { KS_PAD_FRONT = 0, KS_PAD_REAR = 1, KS_PAD_FLATBED = 2 };

// Fills `length` bytes for the image mode in the low 24 bits of `scanMode`:
// 2 (grey) with the mean of the three colour bytes, 4 (colour) with whole
// RGB triples. Other modes, and a type with no colour, leave the buffer as
// it is.
void PaddingLines(unsigned char* buffer, unsigned int length, BGPADDINGTYPE type, KS_InquiryData_UNION* inquiry,
                  unsigned int scanMode);

#endif
