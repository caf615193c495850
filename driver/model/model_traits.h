// What distinguishes one model class from another: its feature list, member
// defaults, resolution rule and the transform and gamma variants it uses.
#ifndef KS_MODEL_TRAITS_H
#define KS_MODEL_TRAITS_H

#include <cstdint>

#include "model/device_features.h"
#include "model/resolution_rules.h"

enum KsGammaReshape {
    KS_GAMMA_AS_IS,          // tables are sent as they are
    KS_GAMMA_MARWICK_DROP,   // stretch for colour dropout, whole or even bytes
    KS_GAMMA_KC10,           // stretch on the odd bytes of 16-bit tables
};

enum KsWidthRounding {
    KS_WIDTH_ROUND_UP,
    KS_WIDTH_ROUND_DOWN,
};

struct KsModelTraits {
    const char* name;
    const Device_Features* features;
    bool baseTransform;          // the model keeps the base transform
    KsResolutionRule rule;
    uint32_t jpegScanMode;       // device JPEG mode for colour requests, 0 without the step
    bool infraredUltraviolet;    // the transform handles the IR/UV modes
    bool boundaryFromAppMode;    // pixel boundary from the application's mode
    KsWidthRounding widthRounding;
    bool leftCropOnFeeder;       // extra width goes to the left crop outside the flatbed
    int jpegSizeBoundary;
    int flashRamCcdType;
    uint32_t duplexMode;
    KsGammaReshape gamma;
};

#endif
