#include "channel_sequence.h"

#include "debug_log.h"

namespace {
constexpr const char* kSrc = "./JPGCommon.cpp";
// Channel code -> byte positions of red, green, blue, pad.
constexpr int32_t kPlaces[6][4] = {
    {0, 1, 2, 0},  // 0: R, G, B
    {0, 1, 2, 0},  // 1: R, G, B
    {0, 1, 2, 3},  // 2: R, G, B, pad
    {2, 1, 0, 0},  // 3: B, G, R
    {2, 1, 0, 3},  // 4: B, G, R, pad
    {1, 2, 3, 0},  // 5: pad, R, G, B
};
}  // namespace

int jpgGetRGBChannelSequence(int channels, uint32_t code, int32_t places[4]) {
    JLOG(kSrc, 6, "In\n");
    if ((channels != 1 && channels != 3 && channels != 4) || code > 5 || !places) {
        JLOG(kSrc, 1, "Error!! Wrong parameters.\n");
        return -2;
    }
    if (channels == 1) {
        places[0] = 0;
    } else {
        for (int k = 0; k < 4; ++k) places[k] = kPlaces[code][k];
    }
    JLOG(kSrc, 6, "Out\n");
    return 1;
}

int jpgIsBigEndian() { return 0; }
