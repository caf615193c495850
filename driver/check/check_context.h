// What the single checks of a scan request look at: the request, the model
// and the device's inquiry data with its optional extended ability table.
#ifndef KS_CHECK_CONTEXT_H
#define KS_CHECK_CONTEXT_H

#include <cstdint>

#include "interface/inquiry_view.h"
#include "model/scanner.h"

struct KsCheckContext {
    const SCANPARAMETER_UNION& p;
    CScanner& model;
    InquiryView inquiry;
    bool hasEat;
    uint16_t slaveOpticalRes;  // from the extended ability table, 0 without it

    uint32_t ImageTypes() const { return inquiry.Be24(51); }
    uint16_t Sources() const { return inquiry.Word(54); }
    uint16_t Channels() const { return inquiry.Word(56); }
};

// Each returns the message of its failure, or null.
const char* CheckScanMode(const KsCheckContext& c);
const char* CheckScanMethod(const KsCheckContext& c);
const char* CheckResolutions(const KsCheckContext& c);
const char* CheckPixelBoundary(const KsCheckContext& c);
const char* CheckLineCount(const KsCheckContext& c);
const char* CheckEjectDirection(const KsCheckContext& c);
const char* CheckLineSizeAndFilter(const KsCheckContext& c);

#endif
