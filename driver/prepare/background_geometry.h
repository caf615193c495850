// The sizes of one background step: lines, device width, the bytes of one
// side as kept (S) and as the device sends them (T).
#ifndef KS_PREPARE_BACKGROUND_GEOMETRY_H
#define KS_PREPARE_BACKGROUND_GEOMETRY_H

#include <cstdint>

#include "records/scan_parameter_union.h"

struct CScannerManagerScannerItem;

struct KsBackgroundGeometry {
    uint32_t dwLines;     // L
    uint32_t dwWidth;     // W, device pixels
    uint64_t qwSide;      // S
    uint64_t qwDevice;    // T
    uint64_t qwLineBytes; // W x device bits / 8
};

// Largest side the driver keeps; larger figures are treated as memory
// exhaustion rather than wrapped.
constexpr uint64_t KS_BACKGROUND_MAX_SIDE = 0x10000000;

KsBackgroundGeometry BackgroundGeometry(CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& a,
                                        const SCANPARAMETER_UNION& d);

#endif
