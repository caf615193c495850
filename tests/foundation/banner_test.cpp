/*
 * Checks that the banner's date line counts months from one and pads only the time to two digits.
 */
#include <gtest/gtest.h>

#include "log/start_banner.h"

TEST(StartBanner, DateLineCountsMonthsFromOne)
{
    struct tm t = {};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 8;  // September
    t.tm_mday = 6;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 3;
    char line[64];
    KsFormatBannerDate(t, line, sizeof(line));
    EXPECT_STREQ(line, "Date: 2026/9/6 07:05:03");
}
