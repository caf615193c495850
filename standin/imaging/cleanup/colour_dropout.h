// Colour dropout: a colour page to grey with the pixels of one colour (the
// printed form) turned into paper, so that only the ink written on the form
// is left. Works on Leptonica 32-bit colour images.
#ifndef KS_IMAGING_CLEANUP_COLOUR_DROPOUT_H
#define KS_IMAGING_CLEANUP_COLOUR_DROPOUT_H

#include <leptonica/allheaders.h>

#include <cstdint>

// Which colour goes.
enum class DropTarget { kNone = 0, kRed = 1, kGreen = 2, kBlue = 3, kCustom = 4, kAuto = 5 };

// How it goes, by the advanced-drop code of the request.
enum class DropMethod {
  kHue,      // 65: pixels of the colour's hue become paper
  kQuality,  // 129: as kHue, but dark pixels of that hue (ink over the form) stay dark
  kChannel,  // 1: the grey is the colour's own channel, in which the colour is light
};

struct DropRequest {
  DropTarget target = DropTarget::kNone;
  DropMethod method = DropMethod::kHue;
  uint8_t custom[3] = {0, 0, 0};  // the custom colour, R, G, B
  int threshold = 10;             // 0 to 20: a lower value drops fainter tints too
  uint8_t paper = 255;            // the grey that dropped pixels become
};

// The 8-bit grey page; null when Leptonica fails.
PIX* DropColourToGrey(PIX* rgb, const DropRequest& request);

// Hue of a colour in degrees (0 to 359) and its chroma (largest minus
// smallest channel).
int HueOf(int r, int g, int b, int* chroma);

#endif
