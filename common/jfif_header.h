// The file header the JFIF writer puts in front of a page's data, built
// backwards into the reserved area before offset 1024 so the data never move.
#ifndef KS_JFIF_HEADER_H
#define KS_JFIF_HEADER_H

#include "jfif_writer.h"

// Writes the header for the held data and finishes the record: pJFIF points
// at the SOI, nJFIFSize is the stream's size. Returns a JTJMSG code; on
// failure the held data are unchanged.
int JfifWriteHeader(JFIF* p);

#endif
