/*
 * Decides from a table whether a requested horizontal resolution is scanned as asked or replaced
 * by a fixed pair. A request on the rule's kept list wins over its bands; otherwise the first band
 * that reaches it supplies both resolutions. Bands must therefore stand in ascending order.
 */
#include "model/resolution_rules.h"

#include <cstddef>

namespace {

struct Band {
    uint16_t upTo;  // inclusive upper bound of the requested resolution
    uint16_t xRes;
    uint16_t yRes;
};

constexpr size_t kMaxKept = 3;
constexpr size_t kMaxBands = 4;
constexpr uint16_t kAny = 0xFFFF;

struct RuleRow {
    KsResolutionRule rule;
    uint16_t kept[kMaxKept];  // 0 ends the list
    Band bands[kMaxBands];    // first band whose bound holds the request
};

const RuleRow kRules[] = {
    {KS_RES_RULE_1, {200, 300, 600}, {{199, 200, 200}, {299, 300, 300}, {kAny, 600, 600}}},
    {KS_RES_RULE_2, {300, 600, 1200}, {{200, 300, 200}, {299, 300, 300}, {599, 600, 600}, {kAny, 1200, 1200}}},
    {KS_RES_RULE_3, {300, 600}, {{299, 300, 300}, {kAny, 600, 600}}},
    {KS_RES_RULE_4, {200, 600, 1200}, {{300, 300, 200}, {599, 600, 600}, {kAny, 1200, 1200}}},
    {KS_RES_RULE_5, {300, 600, 1200}, {{299, 300, 300}, {599, 600, 600}, {kAny, 1200, 1200}}},
    {KS_RES_RULE_6, {300, 600}, {{200, 200, 200}, {299, 300, 300}, {kAny, 600, 600}}},
    {KS_RES_RULE_7, {200, 600}, {{300, 200, 200}, {kAny, 600, 600}}},
};

const RuleRow* FindRule(KsResolutionRule rule)
{
    for (const RuleRow& row : kRules) {
        if (row.rule == rule)
            return &row;
    }
    return nullptr;
}

}  // namespace

KsResolutionChoice ApplyResolutionRule(KsResolutionRule rule, uint16_t requestedXRes)
{
    // An unknown rule, including KS_RES_RULE_NONE, ends with this unchanged choice.
    KsResolutionChoice keep{false, requestedXRes, requestedXRes};
    const RuleRow* row = FindRule(rule);
    if (row == nullptr)
        return keep;
    for (uint16_t kept : row->kept) {
        // Zero pads short lists, so it must not match a request of 0.
        if (kept != 0 && kept == requestedXRes)
            return keep;
    }
    // Under KS_RES_RULE_2 a request of 150 falls in the band up to 200 and scans at 300 by 200,
    // while 250 gives 300 by 300.
    for (const Band& band : row->bands) {
        if (band.upTo != 0 && requestedXRes <= band.upTo)
            return KsResolutionChoice{true, band.xRes, band.yRes};
    }
    return keep;
}
