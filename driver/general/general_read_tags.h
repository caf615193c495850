// The value of each readable tag, as a byte string in host order.
#ifndef KS_GENERAL_READ_TAGS_H
#define KS_GENERAL_READ_TAGS_H

#include <cstdint>
#include <vector>

#include "interface/inquiry_view.h"

struct CScannerManagerScannerItem;

struct KsReadRequest {
    CScannerManagerScannerItem* item;
    uint32_t tag;
    uint64_t length;  // the caller's byte length
    InquiryView inquiry;
    const uint8_t* eat;
};

// One handler per tag range: false ends the call as failed (last error set).
typedef bool (*KsReadHandler)(const KsReadRequest& request, std::vector<uint8_t>& value);

// The handler of a tag, or null for the tags that read as zeros.
KsReadHandler FindReadHandler(uint32_t tag);

#endif
