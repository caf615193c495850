// Byte positions of R, G, B and pad within one pixel for each channel code.
#ifndef KS_JPEG_CHANNEL_SEQUENCE_H
#define KS_JPEG_CHANNEL_SEQUENCE_H

#include <cstdint>

// Fills places[0..3] (red, green, blue, pad); 1 on success, -2 on bad
// arguments.
int jpgGetRGBChannelSequence(int channels, uint32_t code, int32_t places[4]);
// The library runs on little-endian hosts only.
int jpgIsBigEndian();

#endif
