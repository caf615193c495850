/*
 * Translates an internal status code by scanning constant tables, with a fixed fallback for codes
 * that no table holds. The long form tries exact pairs first and then ranges that pass through
 * unchanged, while the byte form has a pair table of its own. The two lookups share no table, so a
 * new code may need an entry for each.
 */
#include "interface/error_code_map.h"

#include <iterator>

#include "ks_status.h"

namespace {

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

// Internal codes reported unchanged as the long error.
constexpr CodeRange kUnchangedRanges[] = {
    {2000, 2008}, {2010, 2021}, {2023, 2026}, {3001, 3011},
};

struct CodePair {
    std::uint32_t internal;
    std::uint32_t reported;
};

// Internal codes with a long error of their own.
constexpr CodePair kLongErrors[] = {
    {0, VAZU_SUCCESS},
    {1, VAZU_SUCCESS},
    {2, VAZU_MULTI_FEED},
    {3, VAZU_END_OF_PAGE},
    {4, VAZU_SCANNER_WARM_UP},
    {VAZU_END_OF_PAGE_MULTI_FEED, VAZU_PARAMETER_CHECK_ERROR},
};

// Reported values must stay within 0 to 255 because the lookup casts them to a byte. 2005 and 2027
// both give 151, so the mapping cannot be reversed.
constexpr CodePair kByteErrors[] = {
    {0, 0},       {1, 0},       {2, 187},     {3, 184},     {4, 164},     {2000, 150},  {2001, 162},
    {2004, 155},  {2005, 151},  {2027, 151},  {2006, 152},  {2007, 178},  {2008, 179},  {2010, 159},
    {2011, 174},  {2012, 4},    {2013, 103},  {2014, 104},  {2015, 105},  {2016, 107},  {2017, 108},
    {2018, 128},  {2019, 129},  {2020, 7},    {2021, 176},  {2023, 250},  {3001, 189},  {3002, 190},
    {3003, 191},  {3004, 192},  {3005, 193},  {3006, 194},  {3007, 195},  {3008, 188},
};

constexpr std::uint8_t kOtherByteError = 123;

}  // namespace

std::uint32_t KSMFP2KSAPI_dwErrorCode(std::uint32_t internalCode) {
    for (const CodePair& p : kLongErrors)
        if (p.internal == internalCode) return p.reported;
    for (const CodeRange& r : kUnchangedRanges)
        if (internalCode >= r.first && internalCode <= r.last) return internalCode;
    // A gap code such as 2022 ends here unless kLongErrors lists it.
    return VAZU_UNKNOW_ERROR;
}

std::uint8_t KSMFP2KSAPI_byErrorCode(std::uint32_t internalCode) {
    for (const CodePair& p : kByteErrors)
        if (p.internal == internalCode) return static_cast<std::uint8_t>(p.reported);
    return kOtherByteError;
}
