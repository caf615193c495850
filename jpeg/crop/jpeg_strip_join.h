// Joining one JPEG strip, or a run of raw lines, into a crop id's queue.
#ifndef KS_JPEG_STRIP_JOIN_H
#define KS_JPEG_STRIP_JOIN_H

#include <cstdint>

#include "crop_types.h"
#include "strip_layout.h"

// Facts of a JPEG strip read from its header.
struct StripFacts {
    long bits = 0, width = 0, height = 0, xRes = 0, yRes = 0;
    long mcuCount = 0, stripCount = 0, stripMcuCount = 0, mcuHeight = 0;
    StripLayout layout;
};

struct JoinRequest {
    bool isJpeg;
    bool directOut;
    bool compact;
    const uint8_t* src;
    unsigned long size;      // JPEG strip bytes
    const StripFacts* strip; // JPEG only
    // Raw lines.
    long bits, channelSeq, width, height, widthStep, xRes, yRes;
};

// Joins into the record of id; Msg with *status set.
long jpgPVJoinInput(uint8_t id, JPGCROP* rec, const JoinRequest& req, long* status);

#endif
