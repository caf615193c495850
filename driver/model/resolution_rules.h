// The resolution rules of the model transforms: which requested horizontal
// resolutions a model scans as asked, and which pair it scans otherwise.
#ifndef KS_RESOLUTION_RULES_H
#define KS_RESOLUTION_RULES_H

#include <cstdint>

enum KsResolutionRule {
    KS_RES_RULE_NONE = 0,  // base transform: the resolution is never changed
    KS_RES_RULE_1,
    KS_RES_RULE_2,
    KS_RES_RULE_3,
    KS_RES_RULE_4,
    KS_RES_RULE_5,
    KS_RES_RULE_6,
    KS_RES_RULE_7,
};

struct KsResolutionChoice {
    bool changed;  // false: the request is kept as it is
    uint16_t xRes;
    uint16_t yRes;
};

KsResolutionChoice ApplyResolutionRule(KsResolutionRule rule, uint16_t requestedXRes);

#endif
