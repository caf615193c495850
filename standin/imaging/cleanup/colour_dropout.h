// Colour dropout: a colour page to grey with the pixels of one colour (the
// printed form) turned into paper, so that only the ink written on the form
// is left. Works line by line on the page's own R, G, B bytes: a colour
// page is too large to copy for a step that reads every pixel once.
#ifndef KS_IMAGING_CLEANUP_COLOUR_DROPOUT_H
#define KS_IMAGING_CLEANUP_COLOUR_DROPOUT_H

#include <cstdint>
#include <vector>

#include "page_image.h"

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

// The grey lines of a 24-bit page with the request's colour dropped.
class ColourDropper {
 public:
  // Looks at the page when the request wants its dominant hue.
  ColourDropper(const PageImage& rgb, const DropRequest& request);
  // One line of `width` pixels, R, G, B, to `width` grey levels.
  void Line(const BYTE* rgb, uint32_t width, BYTE* grey) const;

 private:
  DropRequest request_;
  bool any_ = false, by_channel_ = false;
  int channel_ = 0;
  std::vector<uint8_t> fate_;  // by the colour's place in a cube of 64 levels a channel
};

// Hue of a colour in degrees (0 to 359) and its chroma (largest minus
// smallest channel).
int HueOf(int r, int g, int b, int* chroma);

#endif
