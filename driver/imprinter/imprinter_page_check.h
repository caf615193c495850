// The check of the per-page settings: each page's byte may ask only for
// what is switched on, and its date slot must be one the date layout has.
#ifndef KS_IMPRINTER_PAGE_CHECK_H
#define KS_IMPRINTER_PAGE_CHECK_H

#include <cstdint>

struct KsPrintContent {
    bool image;
    bool counter;
    bool date;
    uint8_t dateTimeType;  // 0 to 6
};

// True when every one of the `count` settings bytes fits `content`.
bool CheckPageSettings(const uint8_t* settings, uint32_t count, const KsPrintContent& content);

#endif
